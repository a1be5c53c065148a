// Replaces one file whole, atomically, on a worker thread, so the UI thread never waits for
// the disk. Writes run one at a time in the order asked; a write asked while another runs
// takes the place of any still waiting, since each holds the whole newest content.
#pragma once

#include <qcorotask.h>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QThread;

namespace orv {

class BackgroundFileWriter : public QObject {
  Q_OBJECT
 public:
  explicit BackgroundFileWriter(QString path, QObject* parent = nullptr);
  // Finishes the running write and the waiting one: nothing asked is dropped.
  ~BackgroundFileWriter() override;

  // Completes once `bytes`, or newer content that replaced them, is on disk; the error of
  // that write, if any.
  QCoro::Task<std::optional<QString>> write(QByteArray bytes);

 signals:
  void written();

 private:
  void _startNext();

  QString path_;
  std::unique_ptr<QThread> worker_;
  std::optional<QByteArray> waiting_;
  quint64 asked_ = 0;    // writes asked so far
  quint64 running_ = 0;  // the newest write the running one covers
  quint64 done_ = 0;     // the newest write on disk (or failed)
  quint64 workers_ = 0;  // the running worker's number: a finish of an earlier one is stale
  std::shared_ptr<std::optional<QString>> runningError_;
  std::optional<QString> lastError_;
};

}  // namespace orv
