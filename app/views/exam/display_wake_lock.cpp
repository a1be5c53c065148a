#include "app/views/exam/display_wake_lock.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#endif

namespace orv::exam {

#ifdef Q_OS_WIN
void DisplayWakeLock::acquire(const QString&) {
  if (held_) return;
  SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
  held_ = true;
}

void DisplayWakeLock::release() {
  if (!held_) return;
  SetThreadExecutionState(ES_CONTINUOUS);
  held_ = false;
}
#else
namespace {
constexpr char kService[] = "org.freedesktop.ScreenSaver";
constexpr char kPath[] = "/org/freedesktop/ScreenSaver";
}  // namespace

void DisplayWakeLock::acquire(const QString& reason) {
  if (held_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusInterface saver(kService, kPath, kService, bus);
  if (!saver.isValid()) return;
  const QDBusReply<uint> reply =
      saver.call(QStringLiteral("Inhibit"), QStringLiteral("TalvexorExamBrowser"), reason);
  if (!reply.isValid()) return;
  cookie_ = reply.value();
  held_ = true;
}

void DisplayWakeLock::release() {
  if (!held_) return;
  held_ = false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusInterface saver(kService, kPath, kService, bus);
  if (saver.isValid()) saver.call(QStringLiteral("UnInhibit"), cookie_);
}
#endif

}  // namespace orv::exam
