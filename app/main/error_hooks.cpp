#include "app/main/error_hooks.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QMetaEnum>
#include <QThread>

#include "app/core/services/unawaited_tasks.h"

namespace orv {

namespace {
// Qt's callback takes no user data: the installed hook is reached through this pointer,
// owned by the composition root's hook object for its lifetime.
FrameworkErrorHook* gInstalled = nullptr;
}  // namespace

FrameworkErrorHook::FrameworkErrorHook(Reporter reporter) : reporter_(std::move(reporter)) {
  if (gInstalled) QInternal::unregisterCallback(QInternal::EventNotifyCallback, &onNotify);
  gInstalled = this;
  QInternal::registerCallback(QInternal::EventNotifyCallback, &onNotify);
}

FrameworkErrorHook::~FrameworkErrorHook() {
  if (gInstalled != this) return;
  QInternal::unregisterCallback(QInternal::EventNotifyCallback, &onNotify);
  gInstalled = nullptr;
}

FrameworkErrorDetails FrameworkErrorHook::describe(const QString& error, const QObject* receiver,
                                                   const QEvent* event) {
  const bool widget = receiver && receiver->isWidgetType();
  const char* eventName =
      QMetaEnum::fromType<QEvent::Type>().valueToKey(event ? int(event->type()) : 0);
  QString target = receiver ? QString::fromLatin1(receiver->metaObject()->className())
                            : QStringLiteral("(none)");
  if (receiver && !receiver->objectName().isEmpty())
    target += QStringLiteral(" \"%1\"").arg(receiver->objectName());
  FrameworkErrorDetails d;
  d.exception = error;
  d.library = widget ? QStringLiteral("Qt Widgets") : QStringLiteral("Qt Core");
  d.context = QStringLiteral("while dispatching %1 to %2")
                  .arg(eventName ? QString::fromLatin1(eventName)
                                 : QString::number(event ? int(event->type()) : 0),
                       target);
  return d;
}

bool FrameworkErrorHook::onNotify(void** data) {
  QCoreApplication* app = QCoreApplication::instance();
  FrameworkErrorHook* hook = gInstalled;
  if (!hook || !app || QThread::currentThread() != app->thread()) return false;
  auto* receiver = static_cast<QObject*>(data[0]);
  auto* event = static_cast<QEvent*>(data[1]);
  auto* result = static_cast<bool*>(data[2]);
  try {
    *result = app->notify(receiver, event);
  } catch (...) {
    const FrameworkErrorDetails d =
        describe(UnawaitedTasks::describeCurrentException(), receiver, event);
    qWarning().noquote() << "══╡ EXCEPTION CAUGHT BY" << d.library.toUpper() << "╞══\n"
                         << d.exception << "\n"
                         << d.context;
    *result = true;
    if (gInstalled) gInstalled->reporter_(d);
  }
  return true;
}

}  // namespace orv
