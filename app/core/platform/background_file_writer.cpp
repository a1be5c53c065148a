#include "app/core/platform/background_file_writer.h"

#include <QCoroSignal>
#include <QPointer>
#include <QThread>

#include "app/core/platform/atomic_file.h"

namespace orv {

BackgroundFileWriter::BackgroundFileWriter(QString path, QObject* parent)
    : QObject(parent), path_(std::move(path)) {}

BackgroundFileWriter::~BackgroundFileWriter() {
  if (worker_) worker_->wait();
  if (waiting_) (void)writeFileAtomically(path_, *waiting_);
}

QCoro::Task<std::optional<QString>> BackgroundFileWriter::write(QByteArray bytes) {
  const quint64 mine = ++asked_;
  waiting_ = std::move(bytes);
  if (!worker_) _startNext();
  QPointer<BackgroundFileWriter> self(this);
  while (self && done_ < mine) {
    auto finished = qCoro(this, &BackgroundFileWriter::written);
    co_await finished;
  }
  if (!self) co_return std::nullopt;  // written by the destructor
  co_return lastError_;
}

void BackgroundFileWriter::_startNext() {
  if (!waiting_) return;
  running_ = asked_;
  runningError_ = std::make_shared<std::optional<QString>>();
  worker_.reset(
      QThread::create([path = path_, bytes = std::move(*waiting_), error = runningError_] {
        *error = writeFileAtomically(path, bytes);
      }));
  waiting_.reset();
  // Queued to this thread; dropped with this object when it goes first.
  connect(worker_.get(), &QThread::finished, this, [this, number = ++workers_] {
    if (number != workers_ || !worker_) return;
    worker_->wait();
    worker_.reset();
    lastError_ = *runningError_;
    done_ = running_;
    _startNext();
    emit written();
  });
  worker_->start();
}

}  // namespace orv
