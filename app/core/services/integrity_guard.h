// Decides whether this PC may start an exam: Bluetooth, a headset and extra displays stop
// a start with a warning; a missing do-not-disturb permission is only offered to the
// student. No state: the checks ask fresh every time, and the screen that shows the
// dialogs is passed in.
#pragma once

#include <qcorotask.h>
#include <QString>
#include <functional>

namespace orv {

class SecurityChannel;

namespace IntegrityGuard {

enum class Problem { Bluetooth, Headset, MultipleDisplays };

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

// Where the dialogs go. `screenExists` is asked after every query: a problem found once the
// screen has gone is passed over.
struct Screen {
  std::function<bool()> screenExists;
  std::function<QCoro::Task<>(Warning)> showWarningDialog;
  std::function<QCoro::Task<>()> showDndPermissionDialog;
};

// True when the exam may start. The first problem found ends the check after its warning
// has been closed.
QCoro::Task<bool> verifyExamEnvironment(Queries queries, Screen screen);

}  // namespace IntegrityGuard
}  // namespace orv
