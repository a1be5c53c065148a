// Keeps the display awake while an exam is open. Best effort: where the platform offers no
// way (no session bus, no screen-saver service) it does nothing.
#pragma once

#include <QString>

namespace orv::exam {

class DisplayWakeLock {
 public:
  DisplayWakeLock() = default;
  ~DisplayWakeLock() { release(); }
  DisplayWakeLock(const DisplayWakeLock&) = delete;
  DisplayWakeLock& operator=(const DisplayWakeLock&) = delete;

  void acquire(const QString& reason);
  void release();
  bool isHeld() const { return held_; }

 private:
  bool held_ = false;
  unsigned cookie_ = 0;
};

}  // namespace orv::exam
