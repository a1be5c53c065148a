// A private bus standing in for the system bus of a host under test, and a stand-in logind
// on it that answers the session look-ups and sends the session's signals when told.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace orv::host::test {

inline const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_37");
inline const QString kSessionId = QStringLiteral("37");

// dbus-daemon with its own configuration and socket in `dir`; stopped with the object.
class PrivateBus {
 public:
  explicit PrivateBus(const QString& dir);
  ~PrivateBus();
  QString address() const { return address_; }

 private:
  QProcess daemon_;
  QString address_;
};

class StandInLogin : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
 public:
  // `knowsPids` false: GetSessionByPID fails as it does for a process outside any session,
  // and only GetSession with kSessionId finds the session.
  StandInLogin(const QString& busAddress, bool knowsPids);
  ~StandInLogin() override;

  bool serving() const { return serving_; }
  const QStringList& calls() const { return calls_; }
  // Runs the test's event loop (the bus is served from it) until `call` has come in.
  bool waitForCall(const QString& call, int timeoutMs = 10000);

  void sessionSignal(const QString& sessionPath, const QString& name);
  void prepareForShutdown(bool starting);
  void sessionRemoved(const QString& id, const QString& sessionPath);

 public slots:
  QDBusObjectPath GetSessionByPID(uint pid);
  QDBusObjectPath GetSession(const QString& id);

 private:
  QString connectionName_;
  QDBusConnection bus_;
  bool knowsPids_;
  bool serving_ = false;
  QStringList calls_;
};

}  // namespace orv::host::test
