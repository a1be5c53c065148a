#include "host/linux/tests/login_bus.h"

#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "tests/support/event_wait.h"

namespace orv::host::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");

constexpr char kBusConfig[] =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
    "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
    "<busconfig><type>system</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
    "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
    "<allow send_type=\"method_call\"/><allow send_type=\"signal\"/>"
    "<allow receive_type=\"signal\"/><allow send_destination=\"*\"/>"
    "<allow eavesdrop=\"true\"/></policy></busconfig>";

}  // namespace

PrivateBus::PrivateBus(const QString& dir) {
  const QString config = QDir(dir).filePath(QStringLiteral("bus.conf"));
  QFile f(config);
  if (!f.open(QIODevice::WriteOnly)) return;
  f.write(QString::fromLatin1(kBusConfig).arg(dir).toUtf8());
  f.close();
  daemon_.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--config-file=%1").arg(config), QStringLiteral("--nofork"),
                 QStringLiteral("--print-address=1")});
  if (!daemon_.waitForStarted(5000)) return;
  QElapsedTimer t;
  t.start();
  while (address_.isEmpty() && t.elapsed() < 5000 && daemon_.state() == QProcess::Running) {
    daemon_.waitForReadyRead(200);
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
}

PrivateBus::~PrivateBus() {
  daemon_.terminate();
  if (!daemon_.waitForFinished(3000)) daemon_.kill();
}

StandInLogin::StandInLogin(const QString& busAddress, bool knowsPids)
    // A connection name of this bus alone: a name used before would hand back that bus.
    : connectionName_(QStringLiteral("stand-in-login ") + busAddress),
      bus_(QDBusConnection::connectToBus(busAddress, connectionName_)),
      knowsPids_(knowsPids) {
  serving_ = bus_.isConnected() &&
             bus_.registerObject(kManagerPath, this, QDBusConnection::ExportAllSlots) &&
             bus_.registerService(kService);
}

StandInLogin::~StandInLogin() {
  bus_.unregisterService(kService);
  bus_.unregisterObject(kManagerPath);
  QDBusConnection::disconnectFromBus(connectionName_);
}

bool StandInLogin::waitForCall(const QString& call, int timeoutMs) {
  return orv::test::spinUntil([&] { return calls_.contains(call); }, timeoutMs);
}

void StandInLogin::sessionSignal(const QString& sessionPath, const QString& name) {
  bus_.send(QDBusMessage::createSignal(sessionPath,
                                       QStringLiteral("org.freedesktop.login1.Session"), name));
}

void StandInLogin::prepareForShutdown(bool starting) {
  QDBusMessage signal =
      QDBusMessage::createSignal(kManagerPath, QStringLiteral("org.freedesktop.login1.Manager"),
                                 QStringLiteral("PrepareForShutdown"));
  signal << starting;
  bus_.send(signal);
}

void StandInLogin::sessionRemoved(const QString& id, const QString& sessionPath) {
  QDBusMessage signal =
      QDBusMessage::createSignal(kManagerPath, QStringLiteral("org.freedesktop.login1.Manager"),
                                 QStringLiteral("SessionRemoved"));
  signal << id << QVariant::fromValue(QDBusObjectPath(sessionPath));
  bus_.send(signal);
}

QDBusObjectPath StandInLogin::GetSessionByPID(uint pid) {
  calls_ << QStringLiteral("GetSessionByPID");
  if (knowsPids_) return QDBusObjectPath(kSessionPath);
  sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                 QStringLiteral("PID %1 does not belong to any known session").arg(pid));
  return {};
}

QDBusObjectPath StandInLogin::GetSession(const QString& id) {
  calls_ << QStringLiteral("GetSession ") + id;
  if (id == kSessionId) return QDBusObjectPath(kSessionPath);
  sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"), id);
  return {};
}

}  // namespace orv::host::test
