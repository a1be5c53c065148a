#include "app/core/services/session_cache_writer.h"

#include <QCoroSignal>
#include <QThread>

#include "app/core/models/exit_code_digest.h"

namespace orv {

namespace {

bool needsDigest(const ExamSession& session) {
  return session.exitCode() && !session.exitCodeDigest();
}

}  // namespace

SessionCacheWriter::SessionCacheWriter(QObject* parent) : QObject(parent) {}

SessionCacheWriter::~SessionCacheWriter() {
  if (worker_) {
    worker_->wait();
    worker_.reset();
    queue_.front().session = queue_.front().session.withExitCodeDigest(*digest_);
  }
  for (Job& job : queue_) {
    if (needsDigest(job.session))
      job.session = job.session.withExitCodeDigest(makeExitCodeDigest(*job.session.exitCode()));
    job.cache.save(job.key, job.session);
  }
}

void SessionCacheWriter::save(const SessionCache& cache, const QString& key,
                              const ExamSession& session) {
  queue_.push_back(Job{cache, key, session});
  if (queue_.size() == 1) _startNext();
}

std::optional<ExamSession> SessionCacheWriter::pending(const QString& filePath,
                                                       const QString& key) const {
  for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
    if (it->cache.filePath() != filePath || it->key.compare(key, Qt::CaseInsensitive) != 0)
      continue;
    const ExamSession& s = it->session;
    // As a load gives it: `code` is the key as the caller gave it.
    return ExamSession(key, s.examUrl(), s.title(), s.exitCode(), s.exitPasswordHash(),
                       s.allowedDomains(), s.sessionToken())
        .withExitCodeDigest(s.exitCodeDigest());
  }
  return std::nullopt;
}

QCoro::Task<> SessionCacheWriter::idle() {
  if (!busy()) co_return;
  co_await qCoro(this, &SessionCacheWriter::drained);
}

void SessionCacheWriter::_startNext() {
  while (!queue_.empty()) {
    const ExamSession& session = queue_.front().session;
    if (needsDigest(session)) {
      digest_ = std::make_shared<QString>();
      worker_.reset(QThread::create(
          [digest = digest_, code = *session.exitCode()] { *digest = makeExitCodeDigest(code); }));
      // Queued to this thread; dropped with this object when it goes first.
      connect(worker_.get(), &QThread::finished, this, [this] {
        worker_->wait();
        worker_.reset();
        queue_.front().session = queue_.front().session.withExitCodeDigest(*digest_);
        _finishFront();
        _startNext();
      });
      worker_->start();
      return;
    }
    _finishFront();
  }
  emit drained();
}

void SessionCacheWriter::_finishFront() {
  Job job = std::move(queue_.front());
  queue_.pop_front();
  job.cache.save(job.key, job.session);
}

}  // namespace orv
