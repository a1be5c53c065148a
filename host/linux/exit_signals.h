// Termination by signal (SIGTERM, SIGINT, SIGHUP). The handler only records the signal on a
// self-pipe; the event loop reads it, releases the lockdown and then ends the process by the
// same signal, so the parent still sees a death by signal. Until the loop runs, a signal
// waits in the pipe. Crashes are not caught: the keyboard grab ends with the X connection
// and the server keys come back through their helper (xkb_server_keys.h).
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace orv::host {

class ExitSignals final : public QObject {
  Q_OBJECT
 public:
  // Creates the pipe and installs the handlers; call once, before anything that may take
  // long. False when the pipe cannot be made (the signals then keep their defaults).
  static bool Install();

  // Watches the pipe from the running event loop; `release` runs before the signal is
  // raised again.
  explicit ExitSignals(std::function<void()> release, QObject* parent = nullptr);

 private:
  void _onSignalRecorded();

  std::function<void()> release_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace orv::host
