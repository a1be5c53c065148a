#include "host/linux/linux_lockdown_platform.h"

namespace orv::host {

NativeHandle LinuxLockdownPlatform::InstallKeyboardHook() {
  if (!grab_ || !window_) return nullptr;
  return grab_->InstallKeyboardGrab(*window_);
}

void LinuxLockdownPlatform::RemoveKeyboardHook(NativeHandle hook) {
  if (grab_) grab_->RemoveKeyboardGrab(hook);
}

void LinuxLockdownPlatform::PlaceWindow(NativeHandle) {
  if (!window_) return;
  if (!window_->isFullScreen() && window_->isVisible()) window_->showFullScreen();
  window_->raise();
  window_->activateWindow();
}

}  // namespace orv::host
