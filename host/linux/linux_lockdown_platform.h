// The lockdown steps as X11 offers them: the kiosk window kept full-screen, top-most and
// focused. There are no policies or taskbars to change here.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>

#include "host/common/lockdown_state.h"

namespace orv::host {

// The keyboard grab and its key filter: installed by the lockdown, removed by its release.
// RemoveKeyboardGrab may run from a signal handler, so it must not touch Qt.
class KeyboardGrab {
 public:
  virtual ~KeyboardGrab() = default;
  virtual NativeHandle InstallKeyboardGrab(QWidget& window) = 0;
  virtual void RemoveKeyboardGrab(NativeHandle grab) = 0;
};

class LinuxLockdownPlatform final : public LockdownPlatform {
 public:
  // `grab` may be null: the lockdown then has no keyboard part.
  explicit LinuxLockdownPlatform(KeyboardGrab* grab = nullptr) : grab_(grab) {}

  void setWindow(QWidget* window) { window_ = window; }
  bool guardRunning() const { return guardRunning_.load(); }

  NativeHandle InstallKeyboardHook() override;
  void RemoveKeyboardHook(NativeHandle hook) override;
  NativeHandle InstallForegroundHook() override { return nullptr; }
  void RemoveForegroundHook(NativeHandle) override {}
  // The guard: every 200 ms, while it runs, the kiosk window takes the front and the focus
  // back from any other client. Stopping only clears the flag (it may run in a signal handler).
  void StartGuard(NativeHandle window) override;
  void StopGuard(NativeHandle) override { guardRunning_.store(false); }
  void PlaceWindow(NativeHandle window) override;
  void HideTaskbars() override {}
  void ShowTaskbars() override {}
  PolicyRegistry& Registry() override { return noPolicies_; }

 private:
  class NoPolicies final : public PolicyRegistry {
   public:
    void SetDword(Hive, std::string_view, std::string_view, uint32_t) override {}
    void DeleteValue(Hive, std::string_view, std::string_view) override {}
  };

  KeyboardGrab* grab_;
  QPointer<QWidget> window_;
  QPointer<QTimer> guardTimer_;
  std::atomic<bool> guardRunning_{false};
  NoPolicies noPolicies_;
};

}  // namespace orv::host
