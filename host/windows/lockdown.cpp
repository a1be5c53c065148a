#include "host/windows/lockdown.h"

#include <wtsapi32.h>

#include <cwchar>
#include <mutex>

#include "host/common/key_decision.h"
#include "host/windows/environment_probes.h"
#include "host/windows/foreground_guard.h"
#include "host/windows/held_keys.h"
#include "host/windows/keyboard_hook_thread.h"
#include "host/windows/policy_registry.h"
#include "host/windows/restore_at_logon.h"
#include "host/windows/session_files.h"
#include "host/windows/system_library.h"

namespace orv::host::win {

namespace {

LockdownState g_lockdown;
Win32PolicyRegistry g_registry;

// Apply and release never interleave: a release on the console thread between the arming
// and the writes would leave policies without their restore. Recursive, because the crash
// filter may release on a thread that is inside either.
std::recursive_mutex g_applyOrRelease;

// Created once a lockdown first arms it; removed by the release after the policies.
std::atomic<bool> g_machineRestoreArmed{false};

// Fed by the keyboard hook on its own thread only; cleared there when asked.
KeyTracker g_keys;
RefusedChordNotice g_refusedNotice;
std::atomic<bool> g_forgetKeys{false};

KeyboardHookThread* HookThread() {
  return static_cast<KeyboardHookThread*>(g_lockdown.keyboardHook.load());
}

void CALLBACK ForgetKeysOnDesktopSwitch(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
  ForgetHeldKeys();
}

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

bool IsModifierPress(const KBDLLHOOKSTRUCT& key, uint32_t generic, uint32_t left, uint32_t right) {
  return (key.flags & LLKHF_UP) == 0 &&
         (key.vkCode == generic || key.vkCode == left || key.vkCode == right);
}

bool SystemHolds(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

// The system's key state does not yet include the event being decided.
HeldKeys SystemModifiers(const KBDLLHOOKSTRUCT& key) {
  HeldKeys system;
  system.ctrl = SystemHolds(VK_CONTROL) ||
                IsModifierPress(key, vk::kControl, vk::kLeftControl, vk::kRightControl);
  system.alt =
      SystemHolds(VK_MENU) || IsModifierPress(key, vk::kMenu, vk::kLeftMenu, vk::kRightMenu);
  system.shift =
      SystemHolds(VK_SHIFT) || IsModifierPress(key, vk::kShift, vk::kLeftShift, vk::kRightShift);
  return system;
}

class Win32LockdownPlatform final : public LockdownPlatform {
 public:
  NativeHandle InstallKeyboardHook() override {
    ForgetHeldKeys();
    return KeyboardHookThread::Start(&LockdownKeyboardProc, &ForgetKeysOnDesktopSwitch);
  }
  void RemoveKeyboardHook(NativeHandle hook) override {
    static_cast<KeyboardHookThread*>(hook)->Stop();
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
    RegisterSessionNotification(hwnd);
    SetTimer(hwnd, kGuardTimerId, kGuardTimerPeriodMs, nullptr);
  }
  void StopGuard(NativeHandle window) override {
    const HWND hwnd = static_cast<HWND>(window);
    KillTimer(hwnd, kGuardTimerId);
    UnregisterSessionNotification(hwnd);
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
  void ArmRestoreAtLogon() override {
    ArmUserRestore();
    if (!g_machineRestoreArmed.load()) g_machineRestoreArmed.store(ArmMachineRestore());
  }
  // The entry is armed with the task, so it also tells of a task an earlier run (a crashed
  // relaunched child) left behind.
  void DisarmRestoreAtLogon() override {
    const bool entryRemoved = DisarmUserRestore();
    if (g_machineRestoreArmed.exchange(false) || entryRemoved) DisarmMachineRestore();
  }
};

Win32LockdownPlatform g_platform;

}  // namespace

LockdownState& Lockdown() { return g_lockdown; }

PolicyRegistry& SystemRegistry() { return g_registry; }

void ApplyLockdown(HWND window) {
  std::lock_guard<std::recursive_mutex> lock(g_applyOrRelease);
  orv::host::ApplyLockdown(g_lockdown, g_platform, window);
  ExcludeFromCapture(window);  // capture and sharing tools see black
}

void ReleaseLockdown() {
  std::lock_guard<std::recursive_mutex> lock(g_applyOrRelease);
  orv::host::ReleaseLockdown(g_lockdown, g_platform);
  ReleaseCaptureExclusion();
}

void RefreshKeyboardHook() {
  std::lock_guard<std::recursive_mutex> lock(g_applyOrRelease);
  if (KeyboardHookThread* thread = HookThread()) thread->Reinstall();
}

void ForgetHeldKeys() { g_forgetKeys.store(true); }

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
  if (g_forgetKeys.exchange(false)) {
    g_keys.Reset();
    g_refusedNotice = {};
  }
  // Not GetAsyncKeyState alone: the events this hook swallows never reach it, so a
  // swallowed release would leave its key held for good.
  g_keys.Update(key->vkCode, (key->flags & LLKHF_UP) == 0);
  HeldKeys held = g_keys.Held();
  if (CompletesChord(held)) held = ConfirmModifiers(held, SystemModifiers(*key));
  const KeyEvent keyEvent{.vkCode = key->vkCode, .altDown = (key->flags & LLKHF_ALTDOWN) != 0};
  const KeyDecision decision = DecideKey(keyEvent, held, ExitChordClosed(g_lockdown));
  if (EndsHost(decision)) PerformMasterExit();
  // Posted: the hook must return at once, the window sends it on the channel.
  if (g_refusedNotice.Report(decision)) {
    if (auto* window = static_cast<HWND>(g_lockdown.mainWindow.load()))
      PostMessageW(window, kExitChordRefusedMessage, 0, 0);
  }
  if (Swallows(decision)) return 1;
  return CallNextHookEx(nullptr, code, message, event);
}

}  // namespace orv::host::win
