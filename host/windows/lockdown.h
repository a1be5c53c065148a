// The lockdown of the PC on Windows: the process-wide lockdown record, the keyboard hook,
// the registry policies and the taskbars.
#pragma once

#include <windows.h>

#include "host/common/lockdown_state.h"

namespace orv::host::win {

inline constexpr UINT_PTR kGuardTimerId = 1001;
inline constexpr UINT kGuardTimerPeriodMs = 200;
// Posted by the keyboard hook to the main window: tell the module the exit chord was refused.
inline constexpr UINT kExitChordRefusedMessage = WM_APP + 0x66;

// The one record of the process; the hook procedures have no other way to reach it.
LockdownState& Lockdown();

// Puts the lockdown in force for `window` or re-asserts it; a null window changes nothing.
void ApplyLockdown(HWND window);
// Idempotent; may run on any thread, also before any apply.
void ReleaseLockdown();

// The --restore-lockdown run at the logon after a host that never released: exactly the
// registry rows of the release and the logon entry; no window, hook or taskbar.
void RestoreLockdownPolicies();

LRESULT CALLBACK LockdownKeyboardProc(int code, WPARAM message, LPARAM event);

void HideTaskbars();
void ShowTaskbars();

// The registry as the policy loops see it (HKCU / HKLM, REG_DWORD).
PolicyRegistry& SystemRegistry();

}  // namespace orv::host::win
