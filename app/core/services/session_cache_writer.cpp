#include "app/core/services/session_cache_writer.h"

#include <QCoroSignal>
#include <QThread>

#include "app/core/models/exit_code_digest.h"
#include "app/core/platform/background_priority.h"

namespace orv {

namespace {

// The slow digest, then the file's read-modify-write: both off the UI thread.
void write(const SessionCacheWriter::Job& job, qint64 cachedAtMs) {
  ExamSession session = job.session;
  if (session.exitCode() && !session.exitCodeDigest())
    session = session.withExitCodeDigest(makeExitCodeDigest(*session.exitCode()));
  job.cache.save(job.key, session, cachedAtMs);
}

}  // namespace

SessionCacheWriter::SessionCacheWriter(std::chrono::milliseconds startDelay, QObject* parent)
    : QObject(parent) {
  delay_.setSingleShot(true);
  delay_.setInterval(startDelay);
  connect(&delay_, &QTimer::timeout, this, &SessionCacheWriter::_startNext);
}

SessionCacheWriter::~SessionCacheWriter() {
  delay_.stop();
  if (worker_) {
    worker_->wait();
    worker_.reset();
    queue_.pop_front();
  }
  for (const Job& job : queue_) write(job, job.cache.nowMs());
}

void SessionCacheWriter::save(const SessionCache& cache, const QString& key,
                              const ExamSession& session) {
  queue_.push_back(Job{cache, key, session});
  if (queue_.size() != 1) return;
  if (delay_.interval() > 0)
    delay_.start();
  else
    _startNext();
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
  if (queue_.empty()) {
    emit drained();
    return;
  }
  // The front stays queued until written, so pending() still answers for it.
  worker_.reset(QThread::create([job = queue_.front(), at = queue_.front().cache.nowMs()] {
    lowerCurrentThreadPriority();
    write(job, at);
  }));
  // Queued to this thread; dropped with this object when it goes first.
  connect(worker_.get(), &QThread::finished, this, [this] {
    worker_->wait();
    worker_.reset();
    queue_.pop_front();
    _startNext();
  });
  worker_->start();
}

}  // namespace orv
