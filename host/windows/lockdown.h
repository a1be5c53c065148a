// The lockdown of the PC on Windows: the process-wide lockdown record, the keyboard hook,
// the registry policies, the taskbars and the restore at logon after a power cut.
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

// Installs the keyboard hook once more on its thread: the system drops a hook that misses
// its time-out without telling, so every guard tick puts it back.
void RefreshKeyboardHook();

// The hook's record of held keys starts empty at its next event. For the moments when key
// releases happen where the hook sees nothing: an unlock, a desktop switch, the kiosk
// activated again.
void ForgetHeldKeys();

LRESULT CALLBACK LockdownKeyboardProc(int code, WPARAM message, LPARAM event);

void HideTaskbars();
void ShowTaskbars();

// The registry as the policy loops see it (HKCU / HKLM, REG_DWORD).
PolicyRegistry& SystemRegistry();

}  // namespace orv::host::win
