// Decides whether this PC may start an exam: Bluetooth, a headset, extra displays, a remote
// session, a virtual machine (when the build refuses them) and prohibited programs stop a
// start with a warning; a missing do-not-disturb permission is only offered to the
// student. No state: the checks ask fresh every time, and the screen that shows the
// dialogs is passed in.
#pragma once

#include <qcorotask.h>
#include <QString>
#include <QStringList>
#include <functional>

#include "app/core/services/environment_monitor.h"

namespace orv {

class SecurityChannel;

namespace IntegrityGuard {

enum class Problem { Bluetooth, Headset, MultipleDisplays, RemoteSession, VirtualMachine };

struct Warning {
  Problem problem;
  QString message;
  QString title;
};

// The warning shown for `problem`.
Warning warningFor(Problem problem);

// The questions the checks ask, in check order.
struct Queries {
  std::function<QCoro::Task<bool>()> isBluetoothEnabled;
  std::function<QCoro::Task<bool>()> isHeadsetConnected;
  std::function<QCoro::Task<bool>()> isMultipleDisplaysConnected;
  std::function<QCoro::Task<bool>()> isDndAccessGranted;

  static Queries of(SecurityChannel& channel);
};

// The environment monitor's checks, after the display check. Empty functions are not checked.
struct EnvironmentQueries {
  std::function<QCoro::Task<EnvironmentFinding>()> remoteSession;
  std::function<QCoro::Task<EnvironmentFinding>()> virtualMachine;
  std::function<QCoro::Task<QStringList>()> prohibitedPrograms;
  bool refuseVirtualMachines = false;
  // Records an exam let through on a virtual machine.
  std::function<void(const EnvironmentFinding&)> noteVirtualMachine;

  static EnvironmentQueries of(EnvironmentMonitor& monitor);
};

// Where the dialogs go. `screenExists` is asked after every query: a problem found once the
// screen has gone is passed over.
struct Screen {
  std::function<bool()> screenExists;
  std::function<QCoro::Task<>(Warning)> showWarningDialog;
  std::function<QCoro::Task<>()> showDndPermissionDialog;
  // Names the programs to close; answers true for "Periksa lagi". Empty: the start stops.
  std::function<QCoro::Task<bool>(QStringList programs)> showProhibitedProgramsDialog;
};

// True when the exam may start. The first problem found ends the check after its warning
// has been closed.
QCoro::Task<bool> verifyExamEnvironment(Queries queries, Screen screen,
                                        EnvironmentQueries environment = {});

}  // namespace IntegrityGuard
}  // namespace orv
