#include "host/windows/lockdown.h"

#include <wtsapi32.h>

#include <cstring>
#include <cwchar>

#include "host/common/child_commands.h"
#include "host/common/key_decision.h"
#include "host/windows/environment_probes.h"
#include "host/windows/foreground_guard.h"
#include "host/windows/session_files.h"

namespace orv::host::win {

namespace {

LockdownState g_lockdown;

// Registry names are ASCII literals; copied into stack buffers so nothing allocates on the
// crash and console-control paths.
class NulTerminated {
 public:
  explicit NulTerminated(std::string_view text) {
    const size_t n = text.size() < sizeof(buffer_) - 1 ? text.size() : sizeof(buffer_) - 1;
    std::memcpy(buffer_, text.data(), n);
    buffer_[n] = '\0';
  }
  const char* get() const { return buffer_; }

 private:
  char buffer_[128];
};

HKEY RootOf(Hive hive) {
  return hive == Hive::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

class Win32Registry final : public PolicyRegistry {
 public:
  void SetDword(Hive hive, std::string_view key, std::string_view name, uint32_t data) override {
    HKEY handle = nullptr;
    if (RegCreateKeyExA(RootOf(hive), NulTerminated(key).get(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE, nullptr, &handle, nullptr) != ERROR_SUCCESS) {
      return;
    }
    const DWORD value = data;
    RegSetValueExA(handle, NulTerminated(name).get(), 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(handle);
  }

  void DeleteValue(Hive hive, std::string_view key, std::string_view name) override {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(RootOf(hive), NulTerminated(key).get(), 0, KEY_WRITE, &handle) !=
        ERROR_SUCCESS) {
      return;
    }
    RegDeleteValueA(handle, NulTerminated(name).get());
    RegCloseKey(handle);
  }
};

Win32Registry g_registry;

constexpr wchar_t kRunOnceKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr wchar_t kRestoreEntryName[] = L"TalvexorExamBrowserRestore";

// In the exam user's own hive: that user's policy rows are the ones to undo, and the next
// logon on a lab PC is usually that user's.
void WriteRestoreEntry() {
  wchar_t exe[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  wchar_t command[MAX_PATH + 32];
  if (swprintf(command, MAX_PATH + 32, L"\"%ls\" %ls", exe, kRestoreLockdownFlag.data()) < 0) {
    return;
  }
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunOnceKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExW(key, kRestoreEntryName, 0, REG_SZ, reinterpret_cast<const BYTE*>(command),
                 static_cast<DWORD>((wcslen(command) + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

void DeleteRestoreEntry() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunOnceKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
    return;
  }
  RegDeleteValueW(key, kRestoreEntryName);
  RegCloseKey(key);
}

// Fed by the keyboard hook on the main thread only; starts empty with each new hook.
KeyTracker g_keys;

void PlaceTopMostFullScreen(HWND window, UINT flags) {
  SetWindowPos(window, HWND_TOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN),
               GetSystemMetrics(SM_CYSCREEN), flags);
}

BOOL CALLBACK ShowSecondaryTaskbar(HWND window, LPARAM show) {
  wchar_t className[64];
  if (GetClassNameW(window, className, 64) > 0 &&
      std::wcscmp(className, L"Shell_SecondaryTrayWnd") == 0) {
    ShowWindowAsync(window, static_cast<int>(show));
  }
  return TRUE;
}

class Win32LockdownPlatform final : public LockdownPlatform {
 public:
  NativeHandle InstallKeyboardHook() override {
    g_keys.Reset();
    return SetWindowsHookExW(WH_KEYBOARD_LL, &LockdownKeyboardProc, GetModuleHandleW(nullptr), 0);
  }
  void RemoveKeyboardHook(NativeHandle hook) override {
    UnhookWindowsHookEx(static_cast<HHOOK>(hook));
  }
  NativeHandle InstallForegroundHook() override {
    return SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                           &ForegroundChangedProc, 0, 0,
                           WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
  }
  void RemoveForegroundHook(NativeHandle hook) override {
    UnhookWinEvent(static_cast<HWINEVENTHOOK>(hook));
  }
  void StartGuard(NativeHandle window) override {
    const HWND hwnd = static_cast<HWND>(window);
    WTSRegisterSessionNotification(hwnd, NOTIFY_FOR_THIS_SESSION);
    SetTimer(hwnd, kGuardTimerId, kGuardTimerPeriodMs, nullptr);
  }
  void StopGuard(NativeHandle window) override {
    const HWND hwnd = static_cast<HWND>(window);
    KillTimer(hwnd, kGuardTimerId);
    WTSUnRegisterSessionNotification(hwnd);
  }
  void PlaceWindow(NativeHandle window) override {
    const HWND hwnd = static_cast<HWND>(window);
    SetWindowLongPtrW(hwnd, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    PlaceTopMostFullScreen(hwnd, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    BringHostToFront(hwnd);
  }
  void HideTaskbars() override { win::HideTaskbars(); }
  void ShowTaskbars() override { win::ShowTaskbars(); }
  PolicyRegistry& Registry() override { return g_registry; }
  void ArmRestoreAtLogon() override { WriteRestoreEntry(); }
  void DisarmRestoreAtLogon() override { DeleteRestoreEntry(); }
};

Win32LockdownPlatform g_platform;

}  // namespace

LockdownState& Lockdown() { return g_lockdown; }

PolicyRegistry& SystemRegistry() { return g_registry; }

void ApplyLockdown(HWND window) {
  orv::host::ApplyLockdown(g_lockdown, g_platform, window);
  ExcludeFromCapture(window);  // capture and sharing tools see black
}

void ReleaseLockdown() {
  orv::host::ReleaseLockdown(g_lockdown, g_platform);
  ReleaseCaptureExclusion();
}

void RestoreLockdownPolicies() {
  RemoveLockdownPolicies(g_registry);
  DeleteRestoreEntry();
}

// Asynchronous: the taskbars belong to the shell's process, whose thread must not hold up
// the lockdown (or a crash handler) while it is busy.
void HideTaskbars() {
  if (HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr)) ShowWindowAsync(tray, SW_HIDE);
  EnumWindows(&ShowSecondaryTaskbar, SW_HIDE);
}

void ShowTaskbars() {
  if (HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr)) ShowWindowAsync(tray, SW_SHOW);
  EnumWindows(&ShowSecondaryTaskbar, SW_SHOW);
}

LRESULT CALLBACK LockdownKeyboardProc(int code, WPARAM message, LPARAM event) {
  if (code != HC_ACTION) return CallNextHookEx(nullptr, code, message, event);
  const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(event);
  // Not GetAsyncKeyState: the events this hook swallows never reach it, so a swallowed
  // release would leave its key held for good.
  g_keys.Update(key->vkCode, (key->flags & LLKHF_UP) == 0);
  const KeyEvent keyEvent{.vkCode = key->vkCode, .altDown = (key->flags & LLKHF_ALTDOWN) != 0};
  const KeyDecision decision = DecideKey(keyEvent, g_keys.Held(), g_lockdown.exitLocked.load());
  if (EndsHost(decision)) PerformMasterExit();
  if (decision == KeyDecision::Swallow) return 1;
  return CallNextHookEx(nullptr, code, message, event);
}

}  // namespace orv::host::win
