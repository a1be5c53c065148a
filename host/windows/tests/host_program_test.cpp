// The host program as a whole: started with the test module as its application module and
// driven over the real channel, with real processes, files and registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "json_value.h"
#include "win_test_support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kViolationEvent =
    "event onSecurityViolation {\"reason\":\"Mencoba mengunci layar atau Ctrl+Alt+Del\"}";

std::string Json(const std::string& s) { return ToJson(Value(s)); }

std::string Utf8(const fs::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

int64_t NowUnixMs() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const uint64_t t = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<int64_t>((t - 116444736000000000ULL) / 10000);
}

// The override file's one line; its time, or -1 when the bytes are not of that shape.
int64_t OverrideTime(const std::string& bytes) {
  static const std::regex shape(
      R"(\{"override_until_ms":([1-9][0-9]*),"reason":"master_hotkey"\}\n)");
  std::smatch m;
  if (!std::regex_match(bytes, m, shape)) return -1;
  return std::stoll(m[1].str());
}

// Key presses the host did not live to release would stay down for the next test.
void ReleaseKeys(std::initializer_list<WORD> keys) {
  for (WORD key : keys) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof(input));
  }
}

class HostProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    std::error_code ignored;
    fs::remove(MarkerFile(), ignored);
    fs::remove(OverrideFile(), ignored);
    // A crash must end the process, not wait in Wine's crash dialog.
    WriteDword(HKEY_CURRENT_USER, L"Software\\Wine\\WineDbg", L"ShowCrashDialog", 0);
  }
};

TEST_F(HostProgramTest, StartsLockedDownAndExitAppRestoresAndEndsWithZero) {
  HostRun run;
  run.arguments = L"--no-default-desktop-relaunch --token=AB12 \"two words\"";
  run.script = {"marker", "sleep 100", "state", "policies",
                "call exitApp {\"emergencyOverride\":true}"};
  const HostRun::Result r = run.Run();
  ASSERT_TRUE(r.started);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0u);
  ASSERT_EQ(r.Lines("create").size(), 1u);
  EXPECT_NE(r.Lines("create")[0].find(
                "args=[\"--no-default-desktop-relaunch\",\"--token=AB12\",\"two words\"]"),
            std::string::npos)
      << r.Lines("create")[0];
  // Shown maximised after the first frame (the system adds WS_CLIPSIBLINGS to top-level
  // windows): no caption, frame or system menu, top-most over the screen, in front.
  const std::string w = std::to_string(GetSystemMetrics(SM_CXSCREEN));
  const std::string h = std::to_string(GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(r.Lines("state"),
            std::vector<std::string>{"state style=0x95000000 topmost=1 rect=0,0," + w + "," + h +
                                     " screen=" + w + "," + h + " foreground=1 child=1"});
  EXPECT_EQ(r.Lines("policies"), std::vector<std::string>{"policies in-place"});
  EXPECT_EQ(r.Lines("frame").size(), 1u);
  EXPECT_EQ(r.Lines("reply exitApp"), std::vector<std::string>{"reply exitApp success true"});
  EXPECT_FALSE(fs::exists(MarkerFile()));
  EXPECT_EQ(PoliciesReleased(), "");
}

TEST_F(HostProgramTest, MethodsAnswerOverTheRealChannel) {
  TempFolder localAppData;
  const fs::path session = localAppData.path() / "TalvexorExamBrowser" / "WebView2Session";
  fs::create_directories(session / "Default");
  WriteText(session / "Default" / "Cookies", "x");

  HostRun run;
  run.environment = {{L"LOCALAPPDATA", localAppData.path().wstring()}};
  run.script = {"call enableLockdown",
                "call enableLockdown {\"again\":1}",
                "call disableExamProcessGuard",
                "policies",
                "state",
                "call setExitLockState {\"locked\":true}",
                "call isMultipleDisplaysConnected",
                "call forceMaximumVolume",
                "call scheduleWebViewSessionWipe",
                "call noSuchMethod {\"x\":1}",
                "call disableLockdown",
                "released",
                "call exitApp"};
  const HostRun::Result r = run.Run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(r.Lines("reply"), (std::vector<std::string>{
                                  "reply enableLockdown success true",
                                  "reply enableLockdown success true",
                                  "reply disableExamProcessGuard success true",
                                  "reply setExitLockState success true",
                                  "reply isMultipleDisplaysConnected success false",
                                  "reply forceMaximumVolume success true",
                                  "reply scheduleWebViewSessionWipe success true",
                                  "reply noSuchMethod notimpl null",
                                  "reply disableLockdown success true",
                                  "reply exitApp success true",
                              }));
  // disableExamProcessGuard leaves the lockdown in force.
  EXPECT_EQ(r.Lines("policies"), std::vector<std::string>{"policies in-place"});
  ASSERT_EQ(r.Lines("state").size(), 1u);
  EXPECT_NE(r.Lines("state")[0].find("topmost=1"), std::string::npos);
  EXPECT_EQ(r.Lines("released"), std::vector<std::string>{"released yes"});
  // The wipe starts about two seconds after it was scheduled.
  EXPECT_TRUE(WaitUntilGone(session, 15s));
  EXPECT_TRUE(fs::exists(localAppData.path() / "TalvexorExamBrowser"));
}

// The log lines after the step `step` and before the step `until` (or the end).
std::vector<std::string> Between(const HostRun::Result& r, const std::string& step,
                                 const std::string& until = "") {
  std::vector<std::string> out;
  bool inside = false;
  for (const std::string& line : r.log) {
    if (line == "step " + step) {
      inside = true;
      continue;
    }
    if (inside && !until.empty() && line == "step " + until) break;
    if (inside && line.rfind("step ", 0) != 0) out.push_back(line);
  }
  return out;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The window messages Wine can deliver, sent by the module's own thread as the system would.
TEST_F(HostProgramTest, WindowMessagesSizeFocusMoveAndReloadFontsUnlessTheModuleTakesThem) {
  const std::string w = std::to_string(GetSystemMetrics(SM_CXSCREEN));
  const std::string h = std::to_string(GetSystemMetrics(SM_CYSCREEN));
  HostRun run;
  run.script = {"sleep 100",
                "shrink",
                "send 5 0",
                "view",
                "unfocus",
                "send 6 0",
                "send 6 1",
                "sleep 50",
                "call disableLockdown",
                "send 112 61728",
                "dpi 10 20 810 620",
                "view",
                "send 1d 0",
                "hook 1d 7",
                "send 1d 0",
                "call exitApp"};
  const HostRun::Result r = run.Run();
  ASSERT_FALSE(r.timedOut);
  // WM_SIZE fills the client area with the view again.
  EXPECT_EQ(Between(r, "view", "unfocus").at(0),
            "view rect=0,0," + w + "," + h + " top=0,0," + w + "," + h);
  // WM_ACTIVATE: deactivation leaves the focus alone, activation gives it to the view.
  EXPECT_FALSE(Contains(Between(r, "send 6 0", "send 6 1"), "focus"));
  EXPECT_TRUE(Contains(Between(r, "send 6 1", "sleep 50"), "focus"));
  // WM_DPICHANGED moves the window to the suggested rectangle; the view follows. (Restored
  // first: the system keeps a maximised window's size.)
  EXPECT_EQ(Between(r, "dpi 10 20 810 620").at(0), "view rect=10,20,810,620 top=10,20,810,620");
  // WM_FONTCHANGE reloads the fonts, but not once the module's hook has taken the message.
  EXPECT_EQ(r.Lines("fonts"), std::vector<std::string>{"fonts"});
  EXPECT_EQ(Between(r, "hook 1d 7", "call exitApp"),
            (std::vector<std::string>{"hooked 1d", "sent 1d 7"}));
}

TEST_F(HostProgramTest, SessionLockAndLogoffSendOneViolationEachUnlockNone) {
  HostRun run;
  run.script = {"post 2b1 7", "post 2b1 6", "post 2b1 8",
                "post 2b1 5", "sleep 300",  "call exitApp"};
  const HostRun::Result r = run.Run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.Lines("event"), (std::vector<std::string>{kViolationEvent, kViolationEvent}));
  EXPECT_EQ(r.exitCode, 0u);
}

TEST_F(HostProgramTest, MinimisingAndRestoringTheWindowTellTheModuleOnceEach) {
  HostRun run;
  run.script = {"sleep 300", "show 6", "sleep 300", "show 9", "sleep 300", "call exitApp"};
  const HostRun::Result r = run.Run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.Lines("lifecycle"),
            (std::vector<std::string>{"lifecycle paused", "lifecycle resumed"}));
  EXPECT_EQ(r.exitCode, 0u);
}

TEST_F(HostProgramTest, InstallerWithEmptyPathWritesOverrideReleasesAndKeepsRunning) {
  HostRun run;
  run.script = {"marker",
                "call launchInstallerAndExit {\"installerPath\":\"\",\"logPath\":\"C:\\\\l.txt\"}",
                "released", "override after", "call exitApp"};
  const int64_t before = NowUnixMs();
  const HostRun::Result r = run.Run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(r.Lines("reply"),
            (std::vector<std::string>{"reply launchInstallerAndExit success false",
                                      "reply exitApp success true"}));
  EXPECT_EQ(r.Lines("released"), std::vector<std::string>{"released yes"});
  const int64_t until = OverrideTime(ReadText(OverrideFile()));
  EXPECT_GE(until, before + 600000);
  EXPECT_LE(until, NowUnixMs() + 600000);
  EXPECT_FALSE(fs::exists(MarkerFile()));
}

TEST_F(HostProgramTest, InstallerStartsAboutASecondAfterTheHostEnded) {
  TempFolder folder;
  const fs::path installer = folder.path() / "setup dir" / "my setup.exe";
  const fs::path logPath = folder.path() / "log dir" / "update log.txt";
  fs::create_directories(installer.parent_path());
  fs::copy_file(TestbedFolder() / "record_args.exe", installer);
  const fs::path argsFile = installer.wstring() + L".args.txt";

  HostRun run;
  run.script = {"call launchInstallerAndExit {\"installerPath\":" + Json(Utf8(installer)) +
                    ",\"logPath\":" + Json(Utf8(logPath)) + "}",
                "sleep 5000", "call exitApp"};
  const HostRun::Result r = run.Run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(r.Lines("reply"),
            std::vector<std::string>{"reply launchInstallerAndExit success true"});
  EXPECT_TRUE(r.Lines("step sleep").empty()) << "the host went on after a started installer";
  EXPECT_FALSE(fs::exists(argsFile)) << "the installer ran before the pause";
  EXPECT_EQ(PoliciesReleased(), "");
  ASSERT_TRUE(WaitForFile(argsFile, 15s));
  EXPECT_TRUE(WaitForFile(argsFile, 1s));
  // Written in one go by the helper; read once it is complete.
  std::string args;
  for (int i = 0; i < 50 && args.find("/LOG=") == std::string::npos; ++i) {
    Sleep(20);
    args = ReadText(argsFile);
  }
  // The log goes into the machine-wide folder, never into a folder the student can write.
  EXPECT_EQ(args, "/SILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n/TASKS=desktopicon,installagent\n/LOG=" +
                      Utf8(SessionFolder() / "update log.txt") + "\n");
}

// Paths that cmd.exe would read inside double quotes start nothing; the host stays.
TEST_F(HostProgramTest, InstallerPathsCmdWouldInterpretAreRefused) {
  TempFolder folder;
  const fs::path percent = folder.path() / "a%PATH%b" / "setup.exe";
  const fs::path caret = folder.path() / "a^b" / "setup.exe";
  const fs::path bang = folder.path() / "a!x!b" / "setup.exe";
  const fs::path plain = folder.path() / "plain" / "setup.exe";
  for (const fs::path& p : {percent, caret, bang, plain}) {
    fs::create_directories(p.parent_path());
    fs::copy_file(TestbedFolder() / "record_args.exe", p);
  }
  auto call = [](const std::string& installer, const std::string& log) {
    return "call launchInstallerAndExit {\"installerPath\":" + Json(installer) +
           ",\"logPath\":" + Json(log) + "}";
  };
  const std::string okLog = Utf8(folder.path() / "log.txt");
  HostRun run;
  run.script = {call(Utf8(percent), okLog),
                call(Utf8(caret), okLog),
                call(Utf8(bang), okLog),
                call(Utf8(plain.parent_path()) + "\\\" & \"" + Utf8(plain), okLog),
                call(Utf8(plain), Utf8(folder.path()) + "\\%TEMP%.txt"),
                call(Utf8(plain), Utf8(folder.path()) + "\\a\"b.txt"),
                call(Utf8(plain), okLog + "\r\ncalc.exe"),
                "call exitApp"};
  const HostRun::Result r = run.Run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(r.Lines("reply launchInstallerAndExit").size(), 7u);
  for (const std::string& line : r.Lines("reply launchInstallerAndExit")) {
    EXPECT_EQ(line, "reply launchInstallerAndExit success false");
  }
  EXPECT_EQ(r.Lines("reply exitApp"), std::vector<std::string>{"reply exitApp success true"});
  // A started command would have run its installer about a second after the call.
  Sleep(2500);
  for (const fs::path& p : {percent, caret, bang, plain}) {
    EXPECT_FALSE(fs::exists(p.wstring() + L".args.txt")) << p.string();
  }
}

// A student who got a hard link into the machine-wide folder (before it was taken back)
// must not have the elevated host write into the linked file.
TEST_F(HostProgramTest, OverrideReplacesAPlantedHardLinkInsteadOfWritingThroughIt) {
  TempFolder folder;
  const fs::path outside = folder.path() / "student.txt";
  WriteText(outside, "the student's file");
  fs::create_directories(SessionFolder());
  ASSERT_TRUE(CreateHardLinkW(OverrideFile().c_str(), outside.c_str(), nullptr));
  HostRun run;
  run.script = {"call writeProctorOverride", "call exitApp"};
  const HostRun::Result r = run.Run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.Lines("reply writeProctorOverride").size(), 1u);
  EXPECT_GT(OverrideTime(ReadText(OverrideFile())), 0);
  EXPECT_EQ(ReadText(outside), "the student's file");
  // The module stages installers here; the host made it before the module ran.
  EXPECT_TRUE(fs::is_directory(SessionFolder() / "installers"));
  if (SystemKeepsFileDacls()) {
    EXPECT_EQ(DescribeSecurity(SessionFolder()), TrustedFolderSecurity());
    EXPECT_EQ(DescribeSecurity(SessionFolder() / "installers"), TrustedFolderSecurity());
  }
}

TEST_F(HostProgramTest, TwoOverrideWritesKeepTheLaterTime) {
  HostRun run;
  run.script = {"marker",      "call writeProctorOverride", "override first",
                "sleep 50",    "call writeProctorOverride", "override second",
                "call exitApp"};
  const int64_t before = NowUnixMs();
  const HostRun::Result r = run.Run();
  ASSERT_FALSE(r.timedOut);
  ASSERT_EQ(r.Lines("file").size(), 2u);
  const std::optional<Value> first = ParseJson(r.Lines("file first")[0].substr(11));
  const std::optional<Value> second = ParseJson(r.Lines("file second")[0].substr(12));
  ASSERT_TRUE(first && first->isString() && second && second->isString());
  const int64_t t1 = OverrideTime(first->asString());
  const int64_t t2 = OverrideTime(second->asString());
  EXPECT_GE(t1, before + 600000);
  EXPECT_GE(t2, t1 + 40);
  EXPECT_EQ(ReadText(OverrideFile()), second->asString());
  EXPECT_FALSE(fs::exists(MarkerFile()));
  EXPECT_EQ(r.Lines("reply writeProctorOverride").size(), 2u);
}

// The hook sees injected keys: a Windows key never reaches the focused view, letters do.
TEST_F(HostProgramTest, InjectedKeysPassThroughTheHook) {
  HostRun run;
  run.script = {"sleep 100",    "keys +65 -65", "keys +91 -91", "keys +93 -93",
                "keys +66 -66", "sleep 200",    "call exitApp"};
  const HostRun::Result r = run.Run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.Lines("key"), (std::vector<std::string>{"key 65", "key 66"}));
}

// The releases swallowed under the lock must not leave the chord's keys held: once the lock
// lifts, a plain key is only a key.
TEST_F(HostProgramTest, AfterALockedChordTheLiftedLockEndsNothing) {
  HostRun run;
  run.script = {"call setExitLockState true",
                "sleep 100",
                "keys +17 +75 +77 -77 -75 -17",
                "sleep 100",
                "call setExitLockState false",
                "keys +65 -65 +75 -75",
                "sleep 300",
                "call exitApp"};
  const HostRun::Result r = run.Run();
  ReleaseKeys({VK_CONTROL, 'K', 'M'});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.Lines("reply exitApp"), std::vector<std::string>{"reply exitApp success true"});
  EXPECT_EQ(r.Lines("key"), (std::vector<std::string>{"key 17", "key 75", "key 65", "key 75"}));
  EXPECT_FALSE(fs::exists(OverrideFile()));
}

// The host runs elevated: a cmd.exe or ping.exe planted in its current folder must never be
// what runs the session wipe or the installer.
TEST_F(HostProgramTest, ChildrenRunFromTheSystemFolderNotFromPlantedCopies) {
  TempFolder cwd;
  for (const wchar_t* planted : {L"cmd.exe", L"ping.exe", L"PING.EXE"}) {
    std::error_code ignored;
    fs::copy_file(TestbedFolder() / "record_args.exe", cwd.path() / planted, ignored);
  }
  TempFolder localAppData;
  const fs::path session = localAppData.path() / "TalvexorExamBrowser" / "WebView2Session";
  fs::create_directories(session);
  WriteText(session / "Cookies", "x");
  const fs::path installer = localAppData.path() / "setup.exe";
  fs::copy_file(TestbedFolder() / "record_args.exe", installer);

  HostRun run;
  run.currentFolder = cwd.path();
  run.environment = {{L"LOCALAPPDATA", localAppData.path().wstring()}};
  run.script = {"call scheduleWebViewSessionWipe",
                "call launchInstallerAndExit {\"installerPath\":" + Json(Utf8(installer)) +
                    ",\"logPath\":\"\"}"};
  const HostRun::Result r = run.Run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_TRUE(WaitUntilGone(session, 15s));
  EXPECT_TRUE(WaitForFile(installer.wstring() + L".args.txt", 15s));
  for (const fs::directory_entry& e : fs::directory_iterator(cwd.path())) {
    EXPECT_NE(e.path().extension(), ".txt") << "a planted program ran: " << e.path().string();
  }
}

struct ChordCase {
  const char* name;
  bool exitLocked;
  std::string keys;
  bool endsHost;
  std::vector<std::string> keysSeen = {};  // by the view, when the host keeps running
  bool examCoded = false;                  // the open exam asks for an exit code
};
void PrintTo(const ChordCase& c, std::ostream* os) { *os << c.name; }

class HostChordTest : public HostProgramTest, public testing::WithParamInterface<ChordCase> {};

// Each chord is held and one more key event arrives while it is held (its autorepeat).
TEST_P(HostChordTest, ChordsEndTheHostUnlessTheExitLockHoldsIt) {
  const ChordCase& c = GetParam();
  TempFolder localAppData;
  const fs::path session = localAppData.path() / "TalvexorExamBrowser" / "WebView2Session";
  fs::create_directories(session);
  WriteText(session / "Cookies", "x");

  HostRun run;
  run.environment = {{L"LOCALAPPDATA", localAppData.path().wstring()}};
  run.script = {"marker",
                std::string("call setExitLockState ") + (c.exitLocked ? "true" : "false"),
                std::string("call setExitCodeRequired ") + (c.examCoded ? "true" : "false"),
                "sleep 100",
                "keys " + c.keys,
                "sleep 500",
                "call exitApp"};
  const HostRun::Result r = run.Run();
  ReleaseKeys({VK_CONTROL, VK_MENU, VK_SHIFT, 'K', 'M'});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(PoliciesReleased(), "");
  if (c.endsHost) {
    EXPECT_TRUE(r.Lines("reply exitApp").empty()) << "the chord did not end the host";
    EXPECT_TRUE(r.Lines("destroy").empty()) << "the module was given a clean-up";
    EXPECT_GT(OverrideTime(ReadText(OverrideFile())), 0);
    EXPECT_FALSE(fs::exists(MarkerFile()));
    EXPECT_TRUE(WaitUntilGone(session, 15s));
  } else {
    EXPECT_EQ(r.Lines("reply exitApp"), std::vector<std::string>{"reply exitApp success true"});
    EXPECT_FALSE(fs::exists(OverrideFile()));
    EXPECT_TRUE(fs::exists(session));
    EXPECT_EQ(r.Lines("key"), c.keysSeen);
    EXPECT_EQ(r.Lines("event onExitChordRefused"),
              std::vector<std::string>{"event onExitChordRefused {}"})
        << "one report for one holding";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Chords, HostChordTest,
    testing::Values(ChordCase{"Master", false, "+17 +18 +16 +75 +77 +77", true},
                    ChordCase{"MasterIgnoresExitLock", true, "+17 +18 +16 +75 +77 +77", true},
                    ChordCase{"Exit", false, "+17 +75 +77 +77", true},
                    ChordCase{"ExitWithAlt", false, "+17 +18 +75 +77 +77", true},
                    // Ctrl and K pass before the chord is complete; from M on nothing does,
                    // and once the chord is let go, typing reaches the view again.
                    ChordCase{"ExitHeldByLock",
                              true,
                              "+17 +75 +77 +77 +65 -77 -75 -17 +66 -66 +67 -67",
                              false,
                              {"key 17", "key 75", "key 66", "key 67"}},
                    ChordCase{"ExitHeldByExitCode",
                              false,
                              "+17 +75 +77 +77 +65 -77 -75 -17 +66 -66 +67 -67",
                              false,
                              {"key 17", "key 75", "key 66", "key 67"},
                              true}),
    [](const testing::TestParamInfo<ChordCase>& info) { return std::string(info.param.name); });

struct ExitPathCase {
  const char* name;
  std::vector<std::string> script;
  std::optional<DWORD> exitCode;  // none: whatever the runtime makes of it
};
void PrintTo(const ExitPathCase& c, std::ostream* os) { *os << c.name; }

class HostExitPathTest : public HostProgramTest,
                         public testing::WithParamInterface<ExitPathCase> {};

TEST_P(HostExitPathTest, EveryWayOutRestoresThePc) {
  const ExitPathCase& c = GetParam();
  HostRun run;
  run.script = {"sleep 100", "policies"};
  run.script.insert(run.script.end(), c.script.begin(), c.script.end());
  const HostRun::Result r = run.Run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.Lines("policies"), std::vector<std::string>{"policies in-place"});
  if (c.exitCode) {
    EXPECT_EQ(r.exitCode, *c.exitCode);
  } else {
    EXPECT_NE(r.exitCode, 0u);
  }
  EXPECT_EQ(PoliciesReleased(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Exits, HostExitPathTest,
    testing::Values(ExitPathCase{"WindowClosedOnceReleased", {"call disableLockdown", "close"}, 0u},
                    ExitPathCase{"ExitApp", {"call exitApp"}, 0u},
                    ExitPathCase{"AccessViolationInModule", {"crash"}, std::nullopt},
                    ExitPathCase{"Abort", {"abort"}, 3u},
                    ExitPathCase{"Sigterm", {"signal 15"}, std::nullopt},
                    ExitPathCase{"Sigint", {"signal 2"}, std::nullopt}),
    [](const testing::TestParamInfo<ExitPathCase>& info) { return std::string(info.param.name); });

// Runs `commandLine` as the logon would and waits for it; its exit code, or none.
std::optional<DWORD> RunToEnd(std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return std::nullopt;
  }
  std::optional<DWORD> code;
  if (WaitForSingleObject(info.hProcess, 20000) == WAIT_OBJECT_0) {
    DWORD c = 99;
    GetExitCodeProcess(info.hProcess, &c);
    code = c;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return code;
}

bool ManifestRunsAsInvoker(const fs::path& program) {
  const HMODULE module = LoadLibraryExW(program.c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return false;
  std::string manifest;
  if (HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
    if (HGLOBAL data = LoadResource(module, resource)) {
      manifest.assign(static_cast<const char*>(LockResource(data)),
                      SizeofResource(module, resource));
    }
  }
  FreeLibrary(module);
  return manifest.find("level=\"asInvoker\"") != std::string::npos;
}

// A PC that loses power mid-exam keeps the policies. At the next logon the user's RunOnce
// entry starts the restore program without elevation for the user's rows, and a task runs
// it as SYSTEM for the machine's rows; each takes itself away.
TEST_F(HostProgramTest, APowerCutLeavesARestoreForTheUserAndOneForTheMachine) {
  HostRun run;
  run.script = {"policies", "kill"};
  const HostRun::Result r = run.Run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 9u);
  EXPECT_EQ(r.Lines("policies"), std::vector<std::string>{"policies in-place"});
  EXPECT_EQ(PoliciesInPlace(), "") << "the hard end should have left everything in force";
  const fs::path program = TestbedFolder() / L"orv_restore_lockdown.exe";
  EXPECT_TRUE(ManifestRunsAsInvoker(program));
  const std::optional<std::wstring> entry = RestoreEntry();
  ASSERT_TRUE(entry);
  EXPECT_EQ(*entry, L"\"" + program.wstring() + L"\"");
  // Wine's scheduler keeps a definition's settings but not its trigger, principal or action
  // (those are checked on the definition itself, in the lockdown suite).
  const std::optional<std::string> task = RestoreTask();
  ASSERT_TRUE(task);
  EXPECT_EQ(XmlElement(*task, "ExecutionTimeLimit"), "PT5M") << *task;

  TempFolder folder;
  const fs::path log = folder.path() / "log.txt";
  SetEnvironmentVariableW(L"ORV_TEST_LOG", log.c_str());
  const std::optional<DWORD> user = RunToEnd(*entry);
  const std::string userLeft = PoliciesReleased();
  const std::optional<DWORD> machine =
      RunToEnd(L"\"" + program.wstring() + L"\" " + std::wstring(L"--machine"));
  SetEnvironmentVariableW(L"ORV_TEST_LOG", nullptr);
  EXPECT_EQ(user, std::optional<DWORD>(0u));
  EXPECT_EQ(machine, std::optional<DWORD>(0u));
  // The user's run leaves the machine's rows to the task.
  EXPECT_NE(userLeft.find("HKLM\\"), std::string::npos) << userLeft;
  EXPECT_FALSE(RestoreEntry());
  EXPECT_EQ(PoliciesReleased(), "");
  EXPECT_FALSE(fs::exists(log)) << "a restore run loaded the module";
}

TEST_F(HostProgramTest, WindowCreationFailureEndsWithOne) {
  HostRun run;
  run.environment = {{L"ORV_TEST_NO_ENGINE", L"1"}};
  const HostRun::Result r = run.Run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 1u);
  EXPECT_EQ(r.Lines("create").size(), 1u);
  EXPECT_EQ(PoliciesReleased(), "");
}

TEST_F(HostProgramTest, OnAnotherDesktopRelaunchesOnceOnTheDefaultDesktop) {
  const HDESK other =
      CreateDesktopW(L"OrvSecondDesktop", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  ASSERT_NE(other, nullptr);
  HostRun run;
  run.desktop = L"WinSta0\\OrvSecondDesktop";
  run.arguments = L"--token=XY";
  run.script = {"policies", "exit 7"};
  const HostRun::Result r = run.Run();
  CloseDesktop(other);
  ASSERT_FALSE(r.timedOut);
  ASSERT_EQ(r.Lines("create").size(), 1u) << "exactly one process loaded the module";
  EXPECT_NE(r.Lines("create")[0].find("desktop=Default "), std::string::npos)
      << r.Lines("create")[0];
  EXPECT_NE(r.Lines("create")[0].find("args=[\"--on-default-desktop\",\"--token=XY\"]"),
            std::string::npos)
      << r.Lines("create")[0];
  EXPECT_EQ(r.Lines("policies"), std::vector<std::string>{"policies in-place"});
  // The child left its policies behind; the waiting parent cleared them.
  EXPECT_EQ(r.exitCode, 7u);
  EXPECT_EQ(PoliciesReleased(), "");
}

// Whether a job's active-process limit keeps its process from starting another: cmd.exe in
// such a job runs "cmd /c exit 5", which must not get to answer 5.
bool JobsLimitProcesses() {
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
  std::wstring line = L"\"" + cmd + L"\" /c \"" + cmd + L"\" /c exit 5";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, FALSE,
                      CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
    return false;
  }
  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_BASIC_LIMIT_INFORMATION limit{};
  limit.LimitFlags = JOB_OBJECT_LIMIT_ACTIVE_PROCESS;
  limit.ActiveProcessLimit = 1;
  SetInformationJobObject(job, JobObjectBasicLimitInformation, &limit, sizeof(limit));
  AssignProcessToJobObject(job, info.hProcess);
  ResumeThread(info.hThread);
  WaitForSingleObject(info.hProcess, 10000);
  DWORD code = 5;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  CloseHandle(job);
  return code != 5;
}

// A child that cannot be created leaves the host to run the exam where it is.
TEST_F(HostProgramTest, OnAnotherDesktopWithoutAChildRunsItselfThere) {
  if (!JobsLimitProcesses()) GTEST_SKIP() << "this system does not enforce a job's process limit";
  const HDESK other =
      CreateDesktopW(L"OrvSecondDesktop", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  ASSERT_NE(other, nullptr);
  HostRun run;
  run.desktop = L"WinSta0\\OrvSecondDesktop";
  run.arguments = L"--token=XY";
  run.noChildProcesses = true;
  run.script = {"policies", "call exitApp"};
  const HostRun::Result r = run.Run();
  CloseDesktop(other);
  ASSERT_FALSE(r.jobRefused) << "this system cannot keep a process from starting children";
  ASSERT_FALSE(r.timedOut);
  ASSERT_EQ(r.Lines("create").size(), 1u);
  EXPECT_NE(r.Lines("create")[0].find("desktop=OrvSecondDesktop "), std::string::npos)
      << r.Lines("create")[0];
  EXPECT_NE(r.Lines("create")[0].find("args=[\"--token=XY\"]"), std::string::npos)
      << r.Lines("create")[0];
  EXPECT_EQ(r.Lines("policies"), std::vector<std::string>{"policies in-place"});
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(PoliciesReleased(), "");
}

// Sign-out and shut-down from the Ctrl+Alt+Del screen: the session ends the process without
// any handler running, so the PC is released when the system asks, and locked again when
// the ending is called off.
TEST_F(HostProgramTest, EndingTheSessionReleasesThePcBeforeTheProcessIsEnded) {
  HostRun run;
  run.script = {"sleep 100", "send 11 0", "released", "send 16 0", "policies",
                "send 11 0", "send 16 1", "released", "kill"};
  const HostRun::Result r = run.Run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 9u);
  EXPECT_EQ(r.Lines("sent 11"), (std::vector<std::string>{"sent 11 1", "sent 11 1"}));
  EXPECT_EQ(r.Lines("released"), (std::vector<std::string>{"released yes", "released yes"}));
  EXPECT_EQ(r.Lines("policies"), std::vector<std::string>{"policies in-place"});
  EXPECT_EQ(PoliciesReleased(), "");
}

// Any process can post WM_CLOSE to the kiosk; while locked, only the host's own exitApp
// closes it.
TEST_F(HostProgramTest, AForeignCloseIsIgnoredWhileLockedDown) {
  HostRun run;
  run.script = {"close", "sleep 300", "policies", "call exitApp"};
  const HostRun::Result r = run.Run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(r.Lines("policies"), std::vector<std::string>{"policies in-place"});
  EXPECT_EQ(r.Lines("reply exitApp"), std::vector<std::string>{"reply exitApp success true"});
  EXPECT_EQ(PoliciesReleased(), "");
}

// The module stalls the UI thread past the hook time-out while the keys arrive: a hook on
// that thread would be skipped (and dropped by Windows), one on its own thread still answers.
TEST_F(HostProgramTest, KeysStaySwallowedWhileTheUiThreadStalls) {
  const wchar_t* kDesktop = L"Control Panel\\Desktop";
  const std::optional<std::wstring> before =
      ReadString(HKEY_CURRENT_USER, kDesktop, L"LowLevelHooksTimeout");
  const std::optional<DWORD> beforeDword =
      ReadDword(HKEY_CURRENT_USER, kDesktop, L"LowLevelHooksTimeout");
  WriteDword(HKEY_CURRENT_USER, kDesktop, L"LowLevelHooksTimeout", 300);
  HostRun run;
  run.script = {"sleep 100", "stall 2000 +91 -91 +65 -65 +93 -93 +66 -66", "sleep 300",
                "call exitApp"};
  const HostRun::Result r = run.Run();
  if (beforeDword) {
    WriteDword(HKEY_CURRENT_USER, kDesktop, L"LowLevelHooksTimeout", *beforeDword);
  } else if (!before) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kDesktop, L"LowLevelHooksTimeout");
  }
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.Lines("key"), (std::vector<std::string>{"key 65", "key 66"}));
}

// After Ctrl+Alt+Del the releases happen on the secure desktop, unseen by the hook: the
// record must not still count Ctrl and Alt when Shift and the letters follow.
struct StaleKeysCase {
  const char* name;
  std::string forget;  // the step after which the hook's record starts afresh
};
void PrintTo(const StaleKeysCase& c, std::ostream* os) { *os << c.name; }

class StaleKeysTest : public HostProgramTest, public testing::WithParamInterface<StaleKeysCase> {};

TEST_P(StaleKeysTest, HeldKeysAreForgottenAndNoChordFollows) {
  HostRun run;
  run.script = {
      "sleep 100", "keys +17 +18", GetParam().forget, "sleep 100", "keys +16 +75 +77 -77 -75 -16",
      "sleep 300", "call exitApp"};
  const HostRun::Result r = run.Run();
  ReleaseKeys({VK_CONTROL, VK_MENU, VK_SHIFT, 'K', 'M'});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.Lines("reply exitApp"), std::vector<std::string>{"reply exitApp success true"});
  EXPECT_FALSE(fs::exists(OverrideFile()));
}

INSTANTIATE_TEST_SUITE_P(Moments, StaleKeysTest,
                         testing::Values(StaleKeysCase{"SessionUnlocked", "post 2b1 8"},
                                         StaleKeysCase{"KioskActivated", "send 6 1"}),
                         [](const testing::TestParamInfo<StaleKeysCase>& info) {
                           return std::string(info.param.name);
                         });

// A program the host (through its module) started is family; a renamed one started by
// anyone else is not (see the lockdown suite).
TEST_F(HostProgramTest, AProgramTheHostStartedMayHoldTheForeground) {
  HostRun run;
  run.script = {"sleep 100",   "spawn foreign_window.exe", "sleep 1000", "foreground", "unspawn",
                "call exitApp"};
  const HostRun::Result r = run.Run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.Lines("foreground"), std::vector<std::string>{"foreground spawned"});
}

// Another program's top-most window, there before the host: lowered on the first ticks and
// written to the module's log once, however many ticks follow.
TEST_F(HostProgramTest, AForeignTopMostWindowIsLoweredAndReportedOnce) {
  HelperProcess overlay(L"foreign_window.exe", L"overlay");
  ASSERT_TRUE(overlay.ready());
  const HWND overlayWindow = overlay.Windows().at(0);
  HostRun run;
  run.script = {"sleep 1500", "call exitApp"};
  const HostRun::Result r = run.Run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.Lines("event onLockdownActivity"),
            std::vector<std::string>{"event onLockdownActivity "
                                     "{\"event\":\"WINDOW_ABOVE_LOWERED\","
                                     "\"detail\":\"foreign_window.exe: overlay\"}"});
  EXPECT_EQ(GetWindowLongPtrW(overlayWindow, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

// Copies of dwmapi.dll and wtsapi32.dll beside the executable are never loaded.
TEST_F(HostProgramTest, DllsPlantedBesideTheExecutableAreNotLoaded) {
  TempFolder folder;
  for (const wchar_t* file : {L"orv_exam_browser.exe", L"orv_restore_lockdown.exe"}) {
    fs::copy_file(TestbedFolder() / file, folder.path() / file);
  }
  fs::create_directories(folder.path() / "data");
  fs::copy_file(TestbedFolder() / "data" / "app.so", folder.path() / "data" / "app.so");
  for (const wchar_t* dll : {L"dwmapi.dll", L"wtsapi32.dll"}) {
    fs::copy_file(TestbedFolder() / "planted" / dll, folder.path() / dll);
  }
  const fs::path planted = folder.path() / "planted-loaded.txt";
  HostRun run;
  run.program = folder.path() / "orv_exam_browser.exe";
  run.environment = {{L"ORV_TEST_PLANTED_LOG", planted.wstring()}};
  run.script = {"sleep 100", "policies", "post 2b1 7", "sleep 100", "call exitApp"};
  const HostRun::Result r = run.Run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(r.Lines("policies"), std::vector<std::string>{"policies in-place"});
  EXPECT_FALSE(fs::exists(planted)) << "a planted DLL was loaded";
}

}  // namespace
}  // namespace orv::test
