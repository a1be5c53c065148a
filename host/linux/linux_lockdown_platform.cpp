#include "host/linux/linux_lockdown_platform.h"

#include "host/linux/x11_input_focus.h"
#include "host/linux/x11_window_guard.h"
#include "host/linux/xkb_server_keys.h"

namespace orv::host {

LinuxLockdownPlatform::LinuxLockdownPlatform(KeyboardGrab* grab, XkbServerKeys* serverKeys)
    : grab_(grab), serverKeys_(serverKeys) {}

LinuxLockdownPlatform::~LinuxLockdownPlatform() = default;

NativeHandle LinuxLockdownPlatform::InstallKeyboardHook() {
  if (!grab_ || !window_) return nullptr;
  return grab_->InstallKeyboardGrab(*window_);
}

void LinuxLockdownPlatform::RemoveKeyboardHook(NativeHandle hook) {
  if (grab_) grab_->RemoveKeyboardGrab(hook);
}

void LinuxLockdownPlatform::StartGuard(NativeHandle window) {
  guardRunning_.store(true);
  if (!window_) return;
  if (!windowGuard_) {
    windowGuard_ = std::make_unique<X11WindowGuard>(
        *window_,
        [this, window] {
          PlaceWindow(window);
          if (grab_) grab_->KeepKeyboardGrab();
        },
        [this](const char* event, const std::string& detail) { _report(event, detail); });
  }
  windowGuard_->start();
  if (guardTimer_) return;
  guardTimer_ = new QTimer(window_);
  guardTimer_->setInterval(200);
  QObject::connect(guardTimer_, &QTimer::timeout, window_, [this, window] {
    if (!guardRunning_.load() || !window_) return;
    if (grab_) grab_->KeepKeyboardGrab();
    if (!window_->isActiveWindow() || X11FocusIsElsewhere()) PlaceWindow(window);
    windowGuard_->check();
  });
  guardTimer_->start();
}

void LinuxLockdownPlatform::StopGuard(NativeHandle) {
  guardRunning_.store(false);
  if (windowGuard_) windowGuard_->stop();
}

void LinuxLockdownPlatform::PlaceWindow(NativeHandle) {
  if (!window_) return;
  if ((!window_->isFullScreen() || window_->isMinimized()) && window_->isVisible())
    window_->showFullScreen();
  window_->raise();
  window_->activateWindow();
}

void LinuxLockdownPlatform::HideTaskbars() {
  if (!serverKeys_) return;
  serverKeys_->SwitchOff();
  serverKeysOffByLockdown_ = true;
}

void LinuxLockdownPlatform::ShowTaskbars() {
  if (!serverKeys_ || !serverKeysOffByLockdown_) return;
  serverKeys_->Restore();
  serverKeysOffByLockdown_ = false;
}

}  // namespace orv::host
