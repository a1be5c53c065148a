#include "host/windows/foreground_guard.h"

#include <wtsapi32.h>

#include <vector>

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

struct ForeignTopMostSearch {
  HWND kiosk;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectForeignTopMost(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<ForeignTopMostSearch*>(param);
  if (window == search->kiosk || !IsWindowVisible(window) ||
      (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) == 0) {
    return TRUE;
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != 0 && !IsHostFamilyProcess(pid)) search->found.push_back(window);
  return TRUE;
}

void KeepAboveForeignWindows(HWND window, const std::function<void(HWND)>& lowered) {
  constexpr UINT kStackOnly = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, kStackOnly);
  ForeignTopMostSearch search{window, {}};
  EnumWindows(&CollectForeignTopMost, reinterpret_cast<LPARAM>(&search));
  for (HWND foreign : search.found) {
    // A top-most window without activation stays above the kiosk while the kiosk keeps
    // the foreground, so the foreground alone never shows it.
    SetWindowPos(foreign, HWND_NOTOPMOST, 0, 0, 0, 0, kStackOnly);
    if (lowered) lowered(foreign);
  }
  if (!search.found.empty()) SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, kStackOnly);
}

std::optional<LRESULT> HandleGuardMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                          const GuardReports& reports) {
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
        KeepAboveForeignWindows(window, reports.overlayLowered);
        const HWND foreground = GetForegroundWindow();
        if (foreground != nullptr && !IsAllowedForegroundWindow(foreground)) {
          PostMessageW(window, kReassertForegroundMessage, 0, 0);
        }
      }
      return std::nullopt;
    }
    case WM_WTSSESSION_CHANGE:
      if (wparam == WTS_SESSION_LOGOFF || wparam == WTS_SESSION_LOCK) {
        if (reports.violation) reports.violation();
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
