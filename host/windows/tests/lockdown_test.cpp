// The lockdown routines and the foreground guard inside the test process, on a real window,
// the real registry and real helper processes.
#include <gtest/gtest.h>

#include <chrono>

#include "host/windows/foreground_guard.h"
#include "host/windows/held_keys.h"
#include "host/windows/lockdown.h"
#include "host/windows/restore_at_logon.h"
#include "host/windows/startup.h"
#include "win_test_support.h"

namespace orv::test {
namespace {

using namespace orv::host::win;
using namespace std::chrono_literals;

// A top-level window that routes the guard's messages the way the host window does and
// counts what it saw.
class GuardedWindow {
 public:
  GuardedWindow() {
    WNDCLASSW cls{};
    cls.lpfnWndProc = &Proc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"OrvGuardedWindow";
    RegisterClassW(&cls);
    window = CreateWindowExW(0, L"OrvGuardedWindow", L"guarded", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                             50, 50, 400, 300, nullptr, nullptr, cls.hInstance, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~GuardedWindow() { DestroyWindow(window); }

  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<GuardedWindow*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    if (self != nullptr) {
      if (m == WM_TIMER && wp == kGuardTimerId) ++self->guardTicks;
      if (m == kReassertForegroundMessage) ++self->reasserts;
      if (m == WM_ACTIVATE && !self->guardSeesActivation) return DefWindowProcW(w, m, wp, lp);
      if (const auto r = HandleGuardMessage(
              w, m, wp, lp,
              {[self] { ++self->violations; }, [self](HWND o) { self->lowered.push_back(o); }})) {
        return *r;
      }
    }
    return DefWindowProcW(w, m, wp, lp);
  }

  HWND window = nullptr;
  int guardTicks = 0;
  int reasserts = 0;
  int violations = 0;
  std::vector<HWND> lowered;
  bool guardSeesActivation = true;
};

void Pump(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    Sleep(5);
  }
}

template <typename Pred>
bool PumpUntil(Pred done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pump(10ms);
  }
  return true;
}

// Waits without handling messages, so the guard cannot act meanwhile.
template <typename Pred>
bool WaitUntil(Pred done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Sleep(10);
  }
  return true;
}

class LockdownTest : public testing::Test {
 protected:
  void TearDown() override { ReleaseLockdown(); }
  GuardedWindow host;
};

TEST_F(LockdownTest, ApplyPutsEverythingInPlaceAndReleaseTakesItAway) {
  // The system's own taskbar, when there is one, is the primary; the helper adds the
  // secondary ones (and a primary where the system has none).
  HelperProcess shell(L"fake_taskbar.exe");
  ASSERT_TRUE(shell.ready());
  const HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
  const std::vector<HWND> secondary = shell.Windows(L"Shell_SecondaryTrayWnd");
  ASSERT_NE(tray, nullptr);
  ASSERT_EQ(secondary.size(), 2u);
  ShowWindow(tray, SW_SHOW);

  ApplyLockdown(host.window);
  const orv::host::NativeHandle keyboardHook = Lockdown().keyboardHook;
  ApplyLockdown(host.window);
  EXPECT_NE(keyboardHook, nullptr);
  EXPECT_EQ(Lockdown().keyboardHook.load(), keyboardHook) << "a second hook was installed";
  EXPECT_NE(Lockdown().foregroundHook.load(), nullptr);
  EXPECT_TRUE(Lockdown().active);

  EXPECT_EQ(PoliciesInPlace(), "");
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(host.window, GWL_STYLE)) &
                ~static_cast<DWORD>(WS_CLIPSIBLINGS),
            static_cast<DWORD>(WS_POPUP | WS_VISIBLE));
  EXPECT_TRUE(GetWindowLongPtrW(host.window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  RECT r{};
  GetWindowRect(host.window, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_TRUE(PumpUntil([&] { return host.guardTicks >= 2; }, 2s)) << "guard timer not running";
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(tray); }, 2s)) << "primary taskbar shown";
  for (HWND w : secondary) {
    EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(w); }, 2s)) << "secondary taskbar shown";
  }

  ReleaseLockdown();
  EXPECT_FALSE(Lockdown().active);
  EXPECT_EQ(Lockdown().keyboardHook.load(), nullptr);
  EXPECT_EQ(Lockdown().foregroundHook.load(), nullptr);
  EXPECT_EQ(Lockdown().mainWindow.load(), nullptr);
  EXPECT_EQ(PoliciesReleased(), "");
  EXPECT_FALSE(KillTimer(host.window, kGuardTimerId)) << "guard timer still set";
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(tray) != FALSE; }, 2s));
  for (HWND w : secondary) EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(w) != FALSE; }, 2s));
  // The window stays where the lockdown put it.
  EXPECT_TRUE(GetWindowLongPtrW(host.window, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

// Values the lockdown never sets but the release clears, and one an administrator set.
TEST_F(LockdownTest, ReleaseEndStateIsTheSameTwiceBeforeApplyAndOverAdministratorValues) {
  const wchar_t* kUserExplorer =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
  const wchar_t* kMachineExplorer =
      L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
  const PolicyRow kForeign[] = {
      {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
       L"DisableTaskMgr", 1},
      {HKEY_CURRENT_USER, kUserExplorer, L"NoLogoff", 1},
      {HKEY_CURRENT_USER, kUserExplorer, L"NoClose", 1},
      {HKEY_LOCAL_MACHINE, kMachineExplorer, L"NoLogoff", 1},
      {HKEY_LOCAL_MACHINE, kMachineExplorer, L"NoClose", 1},
      {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\PushNotifications",
       L"ToastEnabled", 0},
  };
  auto writeForeign = [&] {
    for (const PolicyRow& row : kForeign) WriteDword(row.root, row.key, row.name, row.data);
  };
  auto foreignLeft = [&] {
    std::string left;
    for (const PolicyRow& row : kForeign) {
      const auto value = ReadDword(row.root, row.key, row.name);
      if (value && !(std::wstring(row.name) == L"ToastEnabled" && *value == 1)) {
        left += std::string(row.name, row.name + wcslen(row.name)) + " ";
      }
    }
    return left;
  };
  writeForeign();
  ReleaseLockdown();
  EXPECT_EQ(PoliciesReleased(), "");
  EXPECT_EQ(foreignLeft(), "");
  writeForeign();
  ApplyLockdown(host.window);
  ReleaseLockdown();
  ReleaseLockdown();
  EXPECT_EQ(PoliciesReleased(), "");
  EXPECT_EQ(foreignLeft(), "");
  EXPECT_EQ(Lockdown().keyboardHook.load(), nullptr);
}

// Wine delivers no console event to a program without a console, so the handler is called
// here as the system's console thread would call it.
TEST_F(LockdownTest, ConsoleEventsRestoreAndLeaveTheEndingToTheSystem) {
  for (DWORD event :
       {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
    ApplyLockdown(host.window);
    ASSERT_EQ(PoliciesInPlace(), "");
    EXPECT_FALSE(RestoreOnConsoleEvent(event)) << "event " << event << " was swallowed";
    EXPECT_EQ(PoliciesReleased(), "") << "event " << event;
    EXPECT_FALSE(Lockdown().active);
  }
}

TEST_F(LockdownTest, ApplyWithoutWindowChangesNothing) {
  ReleaseLockdown();
  ApplyLockdown(nullptr);
  EXPECT_FALSE(Lockdown().active);
  EXPECT_EQ(Lockdown().keyboardHook.load(), nullptr);
  EXPECT_EQ(PoliciesReleased(), "");
}

std::wstring Decimal(HWND window) { return std::to_wstring(reinterpret_cast<INT_PTR>(window)); }

TEST_F(LockdownTest, WhichWindowsMayHoldTheForeground) {
  HelperProcess webview(L"msedgewebview2.exe");
  HelperProcess foreign(L"foreign_window.exe");
  HelperProcess ownedForeign(L"foreign_window.exe", Decimal(host.window));
  ASSERT_TRUE(webview.ready() && foreign.ready() && ownedForeign.ready());
  const HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                     host.window, nullptr, nullptr, nullptr);
  const HWND owned = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, host.window,
                                     nullptr, nullptr, nullptr);
  const HWND ownProcess = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                          nullptr, nullptr, nullptr);
  const HWND ownedForeignWindow = ownedForeign.Windows().at(0);
  ASSERT_EQ(GetWindow(ownedForeignWindow, GW_OWNER), host.window);

  // Without a protected window everything is allowed.
  EXPECT_TRUE(IsAllowedForegroundWindow(foreign.Windows().at(0)));

  ApplyLockdown(host.window);
  EXPECT_TRUE(IsAllowedForegroundWindow(nullptr));
  EXPECT_TRUE(IsAllowedForegroundWindow(host.window));
  EXPECT_TRUE(IsAllowedForegroundWindow(child));
  EXPECT_TRUE(IsAllowedForegroundWindow(owned));
  EXPECT_TRUE(IsAllowedForegroundWindow(ownProcess));
  // Neither a file name nor an owner makes another program's window the host's.
  EXPECT_FALSE(IsAllowedForegroundWindow(webview.Windows().at(0)));
  EXPECT_FALSE(IsAllowedForegroundWindow(ownedForeignWindow));
  EXPECT_FALSE(IsAllowedForegroundWindow(foreign.Windows().at(0)));
  DestroyWindow(ownProcess);
  DestroyWindow(owned);
}

// Whatever another program calls itself or whichever window owns its window.
struct ForeignCase {
  const char* name;
  const wchar_t* program;
  bool ownedByTheKiosk;
};
void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.name; }

class ForeignWindowTest : public LockdownTest, public testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignWindowTest, LosesTheForeground) {
  const ForeignCase& c = GetParam();
  ApplyLockdown(host.window);
  Pump(100ms);
  ASSERT_EQ(GetForegroundWindow(), host.window);
  HelperProcess foreign(c.program, c.ownedByTheKiosk ? Decimal(host.window) : L"");
  ASSERT_TRUE(foreign.ready());
  const HWND foreignWindow = foreign.Windows().at(0);
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == foreignWindow; }, 3s))
      << "the helper could not take the foreground";
  EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == host.window; }, 3s));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ForeignWindowTest,
    testing::Values(ForeignCase{"AnotherProgram", L"foreign_window.exe", false},
                    ForeignCase{"RenamedWebViewRuntime", L"msedgewebview2.exe", false},
                    ForeignCase{"OwnedByTheKiosk", L"foreign_window.exe", true}),
    [](const testing::TestParamInfo<ForeignCase>& info) { return std::string(info.param.name); });

// Each of the guard's three ways of noticing a foreign foreground window is enough alone;
// with none left, the foreign window keeps the foreground (so nothing else did the work).
struct DetectorCase {
  const char* name;
  bool eventHook;
  bool deactivation;
  bool timer;
  bool takenBack;
};
void PrintTo(const DetectorCase& c, std::ostream* os) { *os << c.name; }

class GuardDetectorTest : public LockdownTest, public testing::WithParamInterface<DetectorCase> {};

TEST_P(GuardDetectorTest, TakesTheForegroundBack) {
  const DetectorCase& c = GetParam();
  ApplyLockdown(host.window);
  Pump(100ms);
  ASSERT_EQ(GetForegroundWindow(), host.window);
  if (!c.eventHook) {
    if (auto hook = Lockdown().foregroundHook.exchange(nullptr)) {
      UnhookWinEvent(static_cast<HWINEVENTHOOK>(hook));
    }
  }
  if (!c.timer) KillTimer(host.window, kGuardTimerId);
  host.guardSeesActivation = c.deactivation;

  HelperProcess foreign(L"foreign_window.exe");
  ASSERT_TRUE(foreign.ready());
  const HWND foreignWindow = foreign.Windows().at(0);
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == foreignWindow; }, 3s))
      << "the helper could not take the foreground";
  if (c.eventHook) {
    // Wine does not deliver another process's foreground event to an out-of-context hook;
    // the callback is called here as the system calls it, once for another event kind.
    ForegroundChangedProc(nullptr, EVENT_SYSTEM_MOVESIZESTART, foreignWindow, OBJID_WINDOW,
                          CHILDID_SELF, 0, 0);
    Pump(300ms);
    ASSERT_EQ(GetForegroundWindow(), foreignWindow) << "reacted to an event of another kind";
    ForegroundChangedProc(nullptr, EVENT_SYSTEM_FOREGROUND, foreignWindow, OBJID_WINDOW,
                          CHILDID_SELF, 0, 0);
  }
  const bool back = PumpUntil([&] { return GetForegroundWindow() == host.window; }, 2s);
  EXPECT_EQ(back, c.takenBack);
}

INSTANTIATE_TEST_SUITE_P(
    Detectors, GuardDetectorTest,
    testing::Values(DetectorCase{"EventHookAlone", true, false, false, true},
                    DetectorCase{"DeactivationAlone", false, true, false, true},
                    DetectorCase{"TimerAlone", false, false, true, true},
                    DetectorCase{"NoneLeft", false, false, false, false}),
    [](const testing::TestParamInfo<DetectorCase>& info) { return std::string(info.param.name); });

// A top-most window that never takes the foreground stands above the exam unless the guard
// takes it out of the top-most band.
TEST_F(LockdownTest, AForeignTopMostWindowIsLoweredBelowTheKioskOnce) {
  ApplyLockdown(host.window);
  Pump(100ms);
  HelperProcess overlay(L"foreign_window.exe", L"overlay");
  ASSERT_TRUE(overlay.ready());
  const HWND overlayWindow = overlay.Windows().at(0);
  ASSERT_TRUE(GetWindowLongPtrW(overlayWindow, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(PumpUntil(
      [&] { return (GetWindowLongPtrW(overlayWindow, GWL_EXSTYLE) & WS_EX_TOPMOST) == 0; }, 2s))
      << "the overlay stayed top-most";
  EXPECT_TRUE(GetWindowLongPtrW(host.window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetForegroundWindow(), host.window);
  const int ticks = host.guardTicks;
  PumpUntil([&] { return host.guardTicks >= ticks + 3; }, 2s);
  // Lowered on the first tick that saw it; later ticks find nothing to do.
  EXPECT_EQ(host.lowered, std::vector<HWND>{overlayWindow});
}

TEST_F(LockdownTest, AfterReleaseAnotherProgramKeepsTheForeground) {
  ApplyLockdown(host.window);
  ReleaseLockdown();
  HelperProcess foreign(L"foreign_window.exe");
  ASSERT_TRUE(foreign.ready());
  const HWND foreignWindow = foreign.Windows().at(0);
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == foreignWindow; }, 3s));
  Pump(700ms);
  EXPECT_EQ(GetForegroundWindow(), foreignWindow);
}

TEST_F(LockdownTest, SessionLockAndLogoffReportUnlockReasserts) {
  ApplyLockdown(host.window);
  Pump(50ms);
  const int reassertsBefore = host.reasserts;
  for (WPARAM code :
       {WTS_SESSION_LOCK, WTS_SESSION_LOGOFF, WTS_SESSION_UNLOCK, WTS_SESSION_LOGON}) {
    PostMessageW(host.window, WM_WTSSESSION_CHANGE, code, 0);
  }
  Pump(100ms);
  EXPECT_EQ(host.violations, 2);
  EXPECT_GE(host.reasserts, reassertsBefore + 1);
}

// What the SYSTEM task runs at logon, as schtasks.exe is given it.
TEST(RestoreTaskTest, RunsTheRestoreProgramAsSystemAtEveryLogon) {
  std::wstring xml = RestoreTaskXml(L"C:\\Prog & <Co>\\orv_restore_lockdown.exe");
  const std::string text(xml.begin(), xml.end());
  auto element = [&](const std::string& tag) { return XmlElement(text, tag); };
  EXPECT_EQ(element("LogonTrigger"), "<Enabled>true</Enabled>");
  EXPECT_EQ(element("UserId"), "S-1-5-18");
  EXPECT_EQ(element("RunLevel"), "HighestAvailable");
  EXPECT_EQ(element("Command"), "C:\\Prog &amp; &lt;Co&gt;\\orv_restore_lockdown.exe");
  EXPECT_EQ(element("Arguments"), "--machine");
  EXPECT_EQ(element("DisallowStartIfOnBatteries"), "false");
}

// A completed chord counts a modifier only when the system holds it too; the letters stay as
// the hook's record has them (their presses may have been swallowed).
struct WitnessCase {
  const char* name;
  orv::host::HeldKeys recorded;
  orv::host::HeldKeys system;
  orv::host::KeyDecision decision;
};
void PrintTo(const WitnessCase& c, std::ostream* os) { *os << c.name; }

class ChordWitnessTest : public testing::TestWithParam<WitnessCase> {};

TEST_P(ChordWitnessTest, DecidesOnTheModifiersBothAgreeOn) {
  const WitnessCase& c = GetParam();
  ASSERT_TRUE(CompletesChord(c.recorded));
  const orv::host::HeldKeys held = ConfirmModifiers(c.recorded, c.system);
  EXPECT_EQ(orv::host::DecideKey({.vkCode = 'M'}, held, false), c.decision);
}

constexpr orv::host::HeldKeys kAllRecorded{
    .ctrl = true, .alt = true, .shift = true, .chord1 = true, .chord2 = true};
constexpr orv::host::HeldKeys kCtrlOnlyRecorded{.ctrl = true, .chord1 = true, .chord2 = true};

INSTANTIATE_TEST_SUITE_P(
    Witness, ChordWitnessTest,
    testing::Values(
        WitnessCase{"AllAgree",
                    kAllRecorded,
                    {.ctrl = true, .alt = true, .shift = true},
                    orv::host::KeyDecision::MasterChord},
        // Ctrl and Alt released on the secure desktop: Shift with the letters is no chord.
        WitnessCase{"StaleCtrlAndAlt", kAllRecorded, {.shift = true}, orv::host::KeyDecision::Pass},
        WitnessCase{"StaleAltOnly",
                    kAllRecorded,
                    {.ctrl = true, .shift = true},
                    orv::host::KeyDecision::ExitChord},
        // The system alone never adds a modifier the record does not hold.
        WitnessCase{"SystemAloneAddsNothing",
                    kCtrlOnlyRecorded,
                    {.ctrl = true, .alt = true, .shift = true},
                    orv::host::KeyDecision::ExitChord}),
    [](const testing::TestParamInfo<WitnessCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::test
