// The session's lock and log-off as logind reports them on the system bus: the session's
// Lock and Unlock signals, its removal, and the manager's PrepareForShutdown. The counterpart
// of the Windows host's session-change notifications.
#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;

namespace orv::host {

class LogindSessionWatch final : public QObject {
  Q_OBJECT
 public:
  explicit LogindSessionWatch(QObject* parent = nullptr);

  // Finds this process's session (GetSessionByPID, else XDG_SESSION_ID with GetSession) and
  // subscribes, without blocking. Without a system bus or logind it prints one line and
  // nothing is ever reported.
  void start();

 signals:
  // Lock, the start of a shutdown, or this session being removed (log-off).
  void lockedOrEnding();
  void unlocked();

 private:
  void _lookUpByPid();
  void _lookUpById();
  void _onSessionFound(QDBusPendingCallWatcher* call, bool byPid);
  void _subscribe(const QString& sessionPath);
  void _reportsOff(const QString& why);

 private slots:
  void _onLock();
  void _onUnlock();
  void _onPrepareForShutdown(bool starting);
  void _onSessionRemoved(const QString& id, const QDBusObjectPath& path);

 private:
  QDBusConnection bus_;
  QString sessionPath_;
};

}  // namespace orv::host
