// The proctor's exit lock: learnt from the state file the lab's software leaves on the PC,
// kept current by polling the proctor's console, pushed to the host on every change. Fails
// open: 60 s without contact releases the lock, but only while the exam server still answers
// (the console is gone, the PC is not cut off); a PC that reaches neither keeps the lock.
#pragma once

#include <qcorotask.h>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <random>

#include "app/core/platform/clock.h"
#include "app/core/platform/http_client.h"
#include "app/core/platform/paths.h"

namespace orv {

class ActivityLogger;
class SecurityChannel;

inline constexpr char kProctorStateFile[] = "proctor_state.json";

class ErrorLog;

class ProctorLockService : public QObject {
  Q_OBJECT

 public:
  // `port`: the console's port (a build setting, 48890 by default). `examServer`: the exam
  // server's base URL, asked before the lock fails open. `seed` spreads the poll intervals;
  // tests fix it.
  ProctorLockService(SecurityChannel& channel, Clock& clock, ActivityLogger& activity,
                     AppPaths paths, int port, QUrl examServer,
                     std::optional<quint32> seed = std::nullopt);
  ~ProctorLockService() override;

  // Where a state file that cannot be written is reported, once until a write succeeds again;
  // none: not reported.
  void setErrorLog(ErrorLog* errors) { errors_ = errors; }
  // Starts polling; later calls do nothing.
  void start();
  bool exitLocked() const { return exitLocked_; }

 signals:
  void exitLockedChanged(bool locked);

 private:
  void _scheduleNextPoll(bool immediate = false);
  QCoro::Task<> _pollAfter(std::chrono::milliseconds delay, quint64 generation);
  QCoro::Task<> _pollOnce();
  QCoro::Task<> _readStateFileIfChanged();
  QCoro::Task<bool> _examServerAnswers();
  void _setExitLocked(bool locked);
  void _writeStateFile(bool locked, qint64 nowMs);
  QString _stateFile() const;

  SecurityChannel& channel_;
  Clock& clock_;
  ActivityLogger& activity_;
  ErrorLog* errors_ = nullptr;
  bool writeFailureReported_ = false;
  AppPaths paths_;
  int port_;
  QUrl examServer_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<HttpClient> serverProbe_;
  std::mt19937 random_;
  // Cleared by the destructor; polls in flight check it after every wait.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  bool exitLocked_ = false;
  bool running_ = false;
  QString proctorIp_;
  quint64 pollGeneration_ = 0;  // a new schedule cancels the pending one
  std::optional<qint64> lastContactMs_;
  std::optional<qint64> stateFileTimeSeenMs_;
  std::optional<qint64> lastWriteMs_;
  std::optional<bool> lastWrittenLock_;
  bool heldOffline_ = false;  // the lock is being held because neither side answers
};

}  // namespace orv
