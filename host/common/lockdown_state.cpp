#include "host/common/lockdown_state.h"

namespace orv::host {

void ApplyLockdown(LockdownState& state, LockdownPlatform& platform, NativeHandle window) {
  if (window == nullptr) return;
  state.mainWindow.store(window);
  state.active.store(true);
  if (state.keyboardHook.load() == nullptr) {
    state.keyboardHook.store(platform.InstallKeyboardHook());
  }
  if (state.foregroundHook.load() == nullptr) {
    state.foregroundHook.store(platform.InstallForegroundHook());
  }
  platform.StartGuard(window);
  platform.PlaceWindow(window);
  platform.HideTaskbars();
  // Before the policies, so that no moment has them in force without the way back.
  platform.ArmRestoreAtLogon();
  ApplyLockdownPolicies(platform.Registry());
}

void ReleaseLockdown(LockdownState& state, LockdownPlatform& platform) {
  state.active.store(false);
  if (NativeHandle hook = state.keyboardHook.exchange(nullptr)) platform.RemoveKeyboardHook(hook);
  if (NativeHandle hook = state.foregroundHook.exchange(nullptr)) {
    platform.RemoveForegroundHook(hook);
  }
  if (NativeHandle window = state.mainWindow.exchange(nullptr)) platform.StopGuard(window);
  RemoveLockdownPolicies(platform.Registry());
  platform.DisarmRestoreAtLogon();
  platform.ShowTaskbars();
}

}  // namespace orv::host
