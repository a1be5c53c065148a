#include "host/linux/linux_lockdown_platform.h"

#include "host/linux/x11_input_focus.h"
#include "host/linux/xkb_server_keys.h"

namespace orv::host {

NativeHandle LinuxLockdownPlatform::InstallKeyboardHook() {
  if (!grab_ || !window_) return nullptr;
  return grab_->InstallKeyboardGrab(*window_);
}

void LinuxLockdownPlatform::RemoveKeyboardHook(NativeHandle hook) {
  if (grab_) grab_->RemoveKeyboardGrab(hook);
}

void LinuxLockdownPlatform::StartGuard(NativeHandle window) {
  guardRunning_.store(true);
  if (guardTimer_ || !window_) return;
  guardTimer_ = new QTimer(window_);
  guardTimer_->setInterval(200);
  QObject::connect(guardTimer_, &QTimer::timeout, window_, [this, window] {
    if (!guardRunning_.load() || !window_) return;
    if (grab_) grab_->KeepKeyboardGrab();
    if (!window_->isActiveWindow() || X11FocusIsElsewhere()) PlaceWindow(window);
  });
  guardTimer_->start();
}

void LinuxLockdownPlatform::PlaceWindow(NativeHandle) {
  if (!window_) return;
  if (!window_->isFullScreen() && window_->isVisible()) window_->showFullScreen();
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
