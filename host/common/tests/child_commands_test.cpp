#include "host/common/child_commands.h"

#include <gtest/gtest.h>

namespace orv::host {
namespace {

TEST(RelaunchTest, SuppressedByEitherFlagAnywhereInTheTail) {
  EXPECT_TRUE(SuppressesRelaunch(L"--on-default-desktop"));
  EXPECT_TRUE(SuppressesRelaunch(L"--token=x --no-default-desktop-relaunch"));
  // A substring test: a token that happens to contain the flag counts too.
  EXPECT_TRUE(SuppressesRelaunch(L"--token=ab--on-default-desktopcd"));
  EXPECT_FALSE(SuppressesRelaunch(L""));
  EXPECT_FALSE(SuppressesRelaunch(L"--token=abc --ON-DEFAULT-DESKTOP"));
}

TEST(RelaunchTest, DesktopNameIgnoresCase) {
  EXPECT_TRUE(IsInteractiveDesktopName(L"Default"));
  EXPECT_TRUE(IsInteractiveDesktopName(L"default"));
  EXPECT_TRUE(IsInteractiveDesktopName(L"DEFAULT"));
  EXPECT_FALSE(IsInteractiveDesktopName(L"Winlogon"));
  EXPECT_FALSE(IsInteractiveDesktopName(L"Default2"));
  EXPECT_FALSE(IsInteractiveDesktopName(L""));
}

TEST(RelaunchTest, ChildCommandLinePutsTheFlagFirst) {
  EXPECT_EQ(BuildRelaunchCommandLine(L"C:\\Program Files\\T\\orv.exe", L""),
            L"\"C:\\Program Files\\T\\orv.exe\" --on-default-desktop");
  EXPECT_EQ(BuildRelaunchCommandLine(L"C:\\t.exe", L"--token \"a b\""),
            L"\"C:\\t.exe\" --on-default-desktop --token \"a b\"");
}

constexpr wchar_t kSys[] = L"C:\\Windows\\system32";
constexpr wchar_t kCmd[] = L"C:\\Windows\\system32\\cmd.exe";

std::wstring Line(const std::optional<ChildCommand>& c) { return c ? c->commandLine : L"-"; }

// Both programs come from the system folder by full path; cmd.exe drops the outer quotes.
TEST(ChildCommandTest, SessionWipeCommand) {
  const auto wipe =
      BuildSessionWipeCommand(kSys, L"C:\\Users\\Siswa Satu\\AppData\\Local\\X\\WebView2Session");
  ASSERT_TRUE(wipe);
  EXPECT_EQ(wipe->application, kCmd);
  EXPECT_EQ(wipe->commandLine,
            L"\"C:\\Windows\\system32\\cmd.exe\" /s /c \"\"C:\\Windows\\system32\\ping.exe\" "
            L"127.0.0.1 -n 3 > nul & rd /s /q "
            L"\"C:\\Users\\Siswa Satu\\AppData\\Local\\X\\WebView2Session\"\"");
  EXPECT_EQ(Line(BuildSessionWipeCommand(L"C:\\Windows\\system32\\", L"C:\\w")),
            Line(BuildSessionWipeCommand(kSys, L"C:\\w")));
  EXPECT_FALSE(BuildSessionWipeCommand(kSys, L""));
  EXPECT_FALSE(BuildSessionWipeCommand(kSys, L"C:\\a\" & del C:\\b & \""));
  EXPECT_FALSE(BuildSessionWipeCommand(L"", L"C:\\w"));
}

TEST(ChildCommandTest, InstallerCommandQuotesBothPaths) {
  const auto installer = BuildInstallerCommand(kSys, L"C:\\Users\\Guru A\\Temp\\setup (1).exe",
                                               L"C:\\Users\\Guru A\\Temp\\update & log.txt");
  ASSERT_TRUE(installer);
  EXPECT_EQ(installer->application, kCmd);
  EXPECT_EQ(
      installer->commandLine,
      L"\"C:\\Windows\\system32\\cmd.exe\" /s /c \"\"C:\\Windows\\system32\\ping.exe\" "
      L"127.0.0.1 -n 2 > nul & start \"\" "
      L"\"C:\\Users\\Guru A\\Temp\\setup (1).exe\" /SILENT /SUPPRESSMSGBOXES /NORESTART "
      L"/TASKS=desktopicon,installagent /LOG=\"C:\\Users\\Guru A\\Temp\\update & log.txt\"\"");
  EXPECT_EQ(Line(BuildInstallerCommand(kSys, L"C:\\s.exe", L"")),
            L"\"C:\\Windows\\system32\\cmd.exe\" /s /c \"\"C:\\Windows\\system32\\ping.exe\" "
            L"127.0.0.1 -n 2 > nul & start \"\" \"C:\\s.exe\" /SILENT "
            L"/SUPPRESSMSGBOXES /NORESTART /TASKS=desktopicon,installagent /LOG=\"\"\"");
  EXPECT_FALSE(BuildInstallerCommand(kSys, L"", L"C:\\log.txt"));
  EXPECT_FALSE(BuildInstallerCommand(L"", L"C:\\s.exe", L"C:\\log.txt"));
}

// Characters that cmd.exe still reads between double quotes are refused in every path;
// what is literal there (& | < > ( ) spaces, non-ASCII letters) is kept.
TEST(ChildCommandTest, RefusesPathsCmdWouldInterpret) {
  const wchar_t* refused[] = {L"C:\\a\"b.exe", L"C:\\%TEMP%\\s.exe", L"C:\\a!x!.exe",
                              L"C:\\a^b.exe",  L"C:\\a\rb.exe",      L"C:\\a\nb.exe",
                              L"C:\\a\tb.exe", L"C:\\a\x1b.exe",     L"C:\\a\x7f.exe"};
  for (const wchar_t* bad : refused) {
    EXPECT_FALSE(IsCmdQuotable(bad)) << testing::PrintToString(std::wstring(bad));
    EXPECT_FALSE(BuildInstallerCommand(kSys, bad, L"C:\\log.txt"));
    EXPECT_FALSE(BuildInstallerCommand(kSys, L"C:\\s.exe", bad));
    EXPECT_FALSE(BuildInstallerCommand(bad, L"C:\\s.exe", L"C:\\log.txt"));
    EXPECT_FALSE(BuildSessionWipeCommand(kSys, bad));
    EXPECT_FALSE(BuildSessionWipeCommand(bad, L"C:\\w"));
  }
  for (const wchar_t* good : {L"C:\\Users\\Siswa Satu\\s.exe", L"C:\\a&b|c<d>e(f).exe",
                              L"C:\\Users\\J\u00fcrgen\\\u30c6\u30b9\u30c8.exe"}) {
    EXPECT_TRUE(IsCmdQuotable(good));
  }
}

}  // namespace
}  // namespace orv::host
