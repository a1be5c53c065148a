// Wrong exit codes in a row, and the waits they earn: after 5 in a row the exit dialog takes
// no tries for 30 s, each further lockout twice as long as the one before, up to 10 min. A
// right code starts over. The exam screen owns it, so the count survives closing and
// reopening the dialog within the sitting.
#pragma once

#include <chrono>
#include <optional>

#include "app/core/platform/clock.h"

namespace orv {

class ExitCodeAttempts {
 public:
  static constexpr int kWrongBeforeLockout = 5;
  static constexpr std::chrono::milliseconds kFirstLockout{30000};
  static constexpr std::chrono::milliseconds kLongestLockout{600000};

  explicit ExitCodeAttempts(Clock& clock) : clock_(clock) {}

  Clock& clock() const { return clock_; }
  // What is left of the current lockout; zero while tries are taken.
  std::chrono::milliseconds remaining() const;
  bool lockedOut() const { return remaining().count() > 0; }
  // A wrong code; answers the length of the lockout it starts, if it starts one.
  std::optional<std::chrono::milliseconds> recordWrong();
  void recordRight();
  int lockouts() const { return lockouts_; }

 private:
  Clock& clock_;
  int wrongInARow_ = 0;
  int lockouts_ = 0;  // since the last right code
  qint64 lockedUntilMs_ = 0;
};

}  // namespace orv
