#include "host/windows/foreground_guard.h"

#include <wtsapi32.h>

#include "host/windows/lockdown.h"
#include "host/windows/process_family.h"

namespace orv::host::win {

namespace {

HWND MainWindow() { return static_cast<HWND>(Lockdown().mainWindow.load()); }

bool ForegroundNeedsReassert() {
  const HWND foreground = GetForegroundWindow();
  return foreground == nullptr || !IsAllowedForegroundWindow(foreground);
}

}  // namespace

bool IsAllowedForegroundWindow(HWND window) {
  if (window == nullptr) return true;
  const HWND main = MainWindow();
  if (main == nullptr || window == main) return true;
  // By process alone: a window owned by the kiosk, or a child of it, may belong to any
  // process, and a program file may have any name.
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid == 0 || IsHostFamilyProcess(pid);
}

void BringHostToFront(HWND window) {
  if (window == nullptr || !IsWindow(window)) return;
  if (GetForegroundWindow() != window) {
    const DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    const DWORD ownThread = GetCurrentThreadId();
    if (foregroundThread != 0 && foregroundThread != ownThread) {
      AttachThreadInput(ownThread, foregroundThread, TRUE);
      BringWindowToTop(window);
      SetForegroundWindow(window);
      AttachThreadInput(ownThread, foregroundThread, FALSE);
    } else {
      BringWindowToTop(window);
      SetForegroundWindow(window);
    }
  }
  SetWindowPos(window, HWND_TOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN),
               GetSystemMetrics(SM_CYSCREEN), SWP_SHOWWINDOW);
}

void CALLBACK ForegroundChangedProc(HWINEVENTHOOK, DWORD event, HWND window, LONG, LONG, DWORD,
                                    DWORD) {
  if (event != EVENT_SYSTEM_FOREGROUND || !Lockdown().active.load()) return;
  const HWND main = MainWindow();
  if (main != nullptr && !IsAllowedForegroundWindow(window)) {
    PostMessageW(main, kReassertForegroundMessage, 0, 0);
  }
}

std::optional<LRESULT> HandleGuardMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                          const std::function<void()>& reportViolation) {
  const bool active = Lockdown().active.load();
  switch (message) {
    case WM_ACTIVATE: {
      if (LOWORD(wparam) != WA_INACTIVE) {
        ForgetHeldKeys();
        return std::nullopt;
      }
      if (!active) return std::nullopt;
      const HWND next = reinterpret_cast<HWND>(lparam);
      if (next != nullptr && IsAllowedForegroundWindow(next)) return 0;
      PostMessageW(window, kReassertForegroundMessage, 0, 0);
      return std::nullopt;
    }
    case WM_TIMER: {
      if (wparam == kGuardTimerId && active) {
        RefreshKeyboardHook();
        const HWND foreground = GetForegroundWindow();
        if (foreground != nullptr && !IsAllowedForegroundWindow(foreground)) {
          PostMessageW(window, kReassertForegroundMessage, 0, 0);
        }
      }
      return std::nullopt;
    }
    case WM_WTSSESSION_CHANGE:
      if (wparam == WTS_SESSION_LOGOFF || wparam == WTS_SESSION_LOCK) {
        if (reportViolation) reportViolation();
      } else if (wparam == WTS_SESSION_UNLOCK) {
        ForgetHeldKeys();
        PostMessageW(window, kReassertForegroundMessage, 0, 0);
      }
      return 0;
    case kReassertForegroundMessage:
      if (active && ForegroundNeedsReassert()) BringHostToFront(window);
      return 0;
    default:
      return std::nullopt;
  }
}

}  // namespace orv::host::win
