// Writes resolved sessions to the session cache after the exam has opened. The exit code's
// slow digest (exit_code_digest.h) and the file's read-modify-write run on a worker thread,
// so the UI thread neither computes nor waits for the disk; saves run one at a time in the
// order asked, so every saved entry survives, and each write replaces the file whole (old or
// new file after a crash, never a torn one). One writer serves every start attempt.
//
// A save can wait `startDelay` before it starts: the digest is a fifth of a second of a core,
// and the exam page's first load, which comes right after the resolve, is the one thing the
// student is waiting for. A queued save is answered by pending() and written by the
// destructor all the same.
#pragma once

#include <qcorotask.h>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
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
  explicit SessionCacheWriter(std::chrono::milliseconds startDelay = {}, QObject* parent = nullptr);
  // Finishes every queued save first: a session asked to be saved is never dropped.
  ~SessionCacheWriter() override;

  // Queues the save of `session` under `key` into `cache`'s file and returns at once.
  void save(const SessionCache& cache, const QString& key, const ExamSession& session);
  // The newest session still queued for `key` (any case) in the file `filePath`.
  std::optional<ExamSession> pending(const QString& filePath, const QString& key) const;

  bool busy() const { return !queue_.empty(); }
  // Completes once every queued save has been written.
  QCoro::Task<> idle();

  struct Job {
    SessionCache cache;
    QString key;
    ExamSession session;
  };

 signals:
  void drained();

 private:
  void _startNext();

  std::deque<Job> queue_;  // the front is the save in progress
  std::unique_ptr<QThread> worker_;
  QTimer delay_;  // holds the first save of an idle writer
};

}  // namespace orv
