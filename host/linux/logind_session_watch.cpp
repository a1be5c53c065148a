#include "host/linux/logind_session_watch.h"

#include <unistd.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <iostream>

namespace orv::host {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");

}  // namespace

LogindSessionWatch::LogindSessionWatch(QObject* parent)
    : QObject(parent), bus_(QDBusConnection::systemBus()) {}

void LogindSessionWatch::start() {
  if (!bus_.isConnected()) {
    _reportsOff(QStringLiteral("no system bus (%1)").arg(bus_.lastError().message()));
    return;
  }
  _lookUpByPid();
}

void LogindSessionWatch::_lookUpByPid() {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface,
                                                     QStringLiteral("GetSessionByPID"));
  call << static_cast<uint>(::getpid());
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this](QDBusPendingCallWatcher* w) { _onSessionFound(w, true); });
}

void LogindSessionWatch::_lookUpById() {
  const QString id = qEnvironmentVariable("XDG_SESSION_ID");
  if (id.isEmpty()) {
    _reportsOff(QStringLiteral("this process has no logind session"));
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface,
                                                     QStringLiteral("GetSession"));
  call << id;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this](QDBusPendingCallWatcher* w) { _onSessionFound(w, false); });
}

void LogindSessionWatch::_onSessionFound(QDBusPendingCallWatcher* call, bool byPid) {
  call->deleteLater();
  const QDBusPendingReply<QDBusObjectPath> reply = *call;
  if (!reply.isError()) {
    _subscribe(reply.value().path());
    return;
  }
  // The process may run outside the session's cgroup (started by a service or a test).
  if (byPid && reply.error().type() != QDBusError::ServiceUnknown) {
    _lookUpById();
    return;
  }
  _reportsOff(reply.error().message());
}

void LogindSessionWatch::_subscribe(const QString& sessionPath) {
  sessionPath_ = sessionPath;
  bus_.connect(kService, sessionPath, kSessionInterface, QStringLiteral("Lock"), this,
               SLOT(_onLock()));
  bus_.connect(kService, sessionPath, kSessionInterface, QStringLiteral("Unlock"), this,
               SLOT(_onUnlock()));
  bus_.connect(kService, kManagerPath, kManagerInterface, QStringLiteral("PrepareForShutdown"),
               this, SLOT(_onPrepareForShutdown(bool)));
  bus_.connect(kService, kManagerPath, kManagerInterface, QStringLiteral("SessionRemoved"), this,
               SLOT(_onSessionRemoved(QString, QDBusObjectPath)));
}

void LogindSessionWatch::_reportsOff(const QString& why) {
  std::cerr << "orv_exam_browser: session-lock reports are off: " << why.toStdString() << std::endl;
}

void LogindSessionWatch::_onLock() { emit lockedOrEnding(); }

void LogindSessionWatch::_onUnlock() { emit unlocked(); }

void LogindSessionWatch::_onPrepareForShutdown(bool starting) {
  if (starting) emit lockedOrEnding();
}

void LogindSessionWatch::_onSessionRemoved(const QString&, const QDBusObjectPath& path) {
  if (path.path() == sessionPath_) emit lockedOrEnding();
}

}  // namespace orv::host
