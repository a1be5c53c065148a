#include "app/views/exam/exit_code_attempts.h"

#include <algorithm>

namespace orv {

std::chrono::milliseconds ExitCodeAttempts::remaining() const {
  return std::chrono::milliseconds(std::max<qint64>(0, lockedUntilMs_ - clock_.nowMs()));
}

std::optional<std::chrono::milliseconds> ExitCodeAttempts::recordWrong() {
  if (++wrongInARow_ < kWrongBeforeLockout) return std::nullopt;
  wrongInARow_ = 0;
  auto wait = kFirstLockout;
  for (int i = 0; i < lockouts_ && wait < kLongestLockout; ++i) wait *= 2;
  wait = std::min(wait, kLongestLockout);
  ++lockouts_;
  lockedUntilMs_ = clock_.nowMs() + wait.count();
  return wait;
}

void ExitCodeAttempts::recordRight() {
  wrongInARow_ = 0;
  lockouts_ = 0;
  lockedUntilMs_ = 0;
}

}  // namespace orv
