// The hook for exceptions that escape one of the module's event handlers or slots.
//
// Qt does not catch exceptions: one thrown from an event handler unwinds through the event
// loop and ends the process. The module does not own the QApplication (the host may have
// made it), so it cannot override QApplication::notify. Instead it registers Qt's event
// notification callback, which QCoreApplication calls for every event sent in the process:
// on the GUI thread the hook delivers the event itself through notify() inside a try block.
// An exception escaping the receiver (or a slot it called directly) is printed, handed to
// the error reporter with the toolkit part and the event as its context, and the event
// counts as handled; the application goes on. Other threads are left to Qt.
#pragma once

#include <QString>
#include <functional>

#include "app/core/services/error_reporter_service.h"

class QEvent;
class QObject;

namespace orv {

class FrameworkErrorHook {
 public:
  using Reporter = std::function<void(const FrameworkErrorDetails&)>;

  // Installs the hook; only one exists at a time (a second one replaces the first).
  explicit FrameworkErrorHook(Reporter reporter);
  ~FrameworkErrorHook();
  FrameworkErrorHook(const FrameworkErrorHook&) = delete;
  FrameworkErrorHook& operator=(const FrameworkErrorHook&) = delete;

  // The details recorded for an exception escaping the delivery of `event` to `receiver`.
  static FrameworkErrorDetails describe(const QString& error, const QObject* receiver,
                                        const QEvent* event);

 private:
  static bool onNotify(void** data);
  Reporter reporter_;
};

}  // namespace orv
