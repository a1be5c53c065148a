// The process-wide lockdown record and the order of the steps that put the lockdown in force
// and undo it. The steps themselves belong to the platform (LockdownPlatform).
#pragma once

#include <atomic>

#include "host/common/lockdown_policies.h"

namespace orv::host {

// Native handles (HWND, HHOOK, HWINEVENTHOOK, an X window id cast to a pointer).
using NativeHandle = void*;

// Zero-initialised. The release may run on a crash or console-control thread while the main
// thread uses the record, so every handle is taken with an exchange: whichever thread gets
// it removes it, the other sees none.
struct LockdownState {
  std::atomic<bool> active{false};
  std::atomic<NativeHandle> mainWindow{nullptr};
  std::atomic<NativeHandle> keyboardHook{nullptr};
  std::atomic<NativeHandle> foregroundHook{nullptr};
  // Written only by setExitLockState and setExitCodeRequired, read only by the keyboard hook.
  std::atomic<bool> exitLocked{false};
  std::atomic<bool> exitCodeRequired{false};  // the open exam asks for an exit code
};

// The exit chord asks for no code, so it is closed under the proctor's exit lock and while
// the open exam asks for an exit code; the master chord stays open.
inline bool ExitChordClosed(const LockdownState& state) {
  return state.exitLocked.load() || state.exitCodeRequired.load();
}

// The platform's part of each step; every failure is ignored by the caller.
class LockdownPlatform {
 public:
  virtual ~LockdownPlatform() = default;
  // None when the system refuses; the next apply tries again.
  virtual NativeHandle InstallKeyboardHook() = 0;
  virtual void RemoveKeyboardHook(NativeHandle hook) = 0;
  virtual NativeHandle InstallForegroundHook() = 0;
  virtual void RemoveForegroundHook(NativeHandle hook) = 0;
  // Session-change notifications and the guard timer, started or restarted.
  virtual void StartGuard(NativeHandle window) = 0;
  virtual void StopGuard(NativeHandle window) = 0;
  // Pop-up style, top-most over the primary screen, brought to the front.
  virtual void PlaceWindow(NativeHandle window) = 0;
  virtual void HideTaskbars() = 0;
  virtual void ShowTaskbars() = 0;
  virtual PolicyRegistry& Registry() = 0;
  // An entry that undoes the policies at the next logon, for a PC that loses power while
  // they are in force; kept for as long as they are. Platforms without policies keep none.
  virtual void ArmRestoreAtLogon() {}
  virtual void DisarmRestoreAtLogon() {}
};

// Puts the lockdown in force for `window`, or re-asserts it: hooks are installed at most
// once, every other step runs each time. A window without a handle changes nothing.
void ApplyLockdown(LockdownState& state, LockdownPlatform& platform, NativeHandle window);

// Undoes the lockdown. Idempotent and safe before any apply: the policy removal and the
// taskbars always run, so leftovers of a crashed earlier run are cleared too. Leaves
// `exitLocked` and `exitCodeRequired` alone.
void ReleaseLockdown(LockdownState& state, LockdownPlatform& platform);

}  // namespace orv::host
