// Writes resolved sessions to the session cache after the exam has opened. The exit code's
// slow digest (exit_code_digest.h) runs on a worker thread, then the file's read-modify-write
// runs on this thread without suspending; saves run one at a time in the order asked, so
// every saved entry survives, and each write replaces the file whole (old or new file after
// a crash, never a torn one). One writer serves every start attempt of the process.
#pragma once

#include <qcorotask.h>
#include <QObject>
#include <QString>
#include <deque>
#include <memory>
#include <optional>

#include "app/core/models/exam_session.h"
#include "app/core/services/session_cache.h"

class QThread;

namespace orv {

class SessionCacheWriter : public QObject {
  Q_OBJECT
 public:
  explicit SessionCacheWriter(QObject* parent = nullptr);
  // Finishes every queued save first: a session asked to be saved is never dropped.
  ~SessionCacheWriter() override;

  // Queues the save of `session` under `key` into `cache`'s file and returns at once.
  void save(const SessionCache& cache, const QString& key, const ExamSession& session);
  // The newest session still queued for `key` (any case) in the file `filePath`.
  std::optional<ExamSession> pending(const QString& filePath, const QString& key) const;

  bool busy() const { return !queue_.empty(); }
  // Completes once every queued save has been written.
  QCoro::Task<> idle();

 signals:
  void drained();

 private:
  struct Job {
    SessionCache cache;
    QString key;
    ExamSession session;
  };
  void _startNext();
  void _finishFront();

  std::deque<Job> queue_;  // the front is the save in progress
  std::unique_ptr<QThread> worker_;
  std::shared_ptr<QString> digest_;
};

}  // namespace orv
