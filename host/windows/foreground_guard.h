// Keeps every other program's window out of the foreground while the lockdown is in force,
// and reports session lock and log-off.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>

namespace orv::host::win {

inline constexpr UINT kReassertForegroundMessage = WM_APP + 0x65;

// The main window and any window of the host's own process or its descendants may hold the
// foreground.
bool IsAllowedForegroundWindow(HWND window);

void BringHostToFront(HWND window);

void CALLBACK ForegroundChangedProc(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object,
                                    LONG child, DWORD thread, DWORD time);

// What the guard tells the application module.
struct GuardReports {
  std::function<void()> violation;  // the session is being locked or logged off
  // A window of another process was taken out of the top-most band; once a window.
  std::function<void(HWND)> overlayLowered;
};

// The guard's part of the host window's message handling. Returns the result when the
// message is fully handled, or nothing when the base window handler should run next.
std::optional<LRESULT> HandleGuardMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                          const GuardReports& reports);

// Keeps `window` above every other program's window: top-most once more, and every visible
// top-most window of another process out of the top-most band. `lowered` hears of each.
void KeepAboveForeignWindows(HWND window, const std::function<void(HWND)>& lowered);

}  // namespace orv::host::win
