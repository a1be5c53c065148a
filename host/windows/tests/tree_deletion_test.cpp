// The session wipe's deletion by handle, on real folders. Where the system cannot make a
// junction (Wine), that case says so and is skipped.
#include <gtest/gtest.h>

#include "host/windows/tree_deletion.h"
#include "win_test_support.h"

#include <winioctl.h>

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using orv::host::win::DeleteTreeBelow;

// A mount-point reparse point at `link` that leads to `target`; false where the system
// cannot make one.
bool MakeJunction(const fs::path& link, const fs::path& target) {
  fs::create_directories(link);
  const HANDLE handle =
      CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + target.wstring();
  const std::wstring print = target.wstring();
  std::vector<unsigned char> buffer(sizeof(DWORD) + 2 * sizeof(WORD) + 4 * sizeof(WORD) +
                                    (substitute.size() + print.size() + 2) * sizeof(wchar_t));
  auto* data = reinterpret_cast<WORD*>(buffer.data());
  *reinterpret_cast<DWORD*>(buffer.data()) = IO_REPARSE_TAG_MOUNT_POINT;
  data[2] = static_cast<WORD>(buffer.size() - 8);  // ReparseDataLength
  data[4] = 0;                                     // SubstituteNameOffset
  data[5] = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  data[6] = static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t));  // PrintNameOffset
  data[7] = static_cast<WORD>(print.size() * sizeof(wchar_t));
  auto* names = reinterpret_cast<wchar_t*>(&data[8]);
  std::copy(substitute.begin(), substitute.end(), names);
  std::copy(print.begin(), print.end(), names + substitute.size() + 1);
  DWORD returned = 0;
  const bool made =
      DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(),
                      static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr) != 0;
  CloseHandle(handle);
  const DWORD attributes = GetFileAttributesW(link.c_str());
  return made && attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

class TreeDeletionTest : public testing::Test {
 protected:
  TempFolder base;
  const fs::path app = base.path() / "TalvexorExamBrowser";
  const fs::path session = app / "WebView2Session";
  TempFolder elsewhere;
};

TEST_F(TreeDeletionTest, DeletesTheWholeTreeAndNothingBesideIt) {
  fs::create_directories(session / "Default" / "Cache" / "deep");
  WriteText(session / "Cookies", "x");
  WriteText(session / "Default" / "Cache" / "deep" / "data_1", "x");
  WriteText(session / "Default" / "Preferences", "x");
  SetFileAttributesW((session / "Default" / "Preferences").c_str(), FILE_ATTRIBUTE_READONLY);
  WriteText(app / "keep.json", "keep");
  EXPECT_TRUE(DeleteTreeBelow(base.path().wstring(), {L"TalvexorExamBrowser", L"WebView2Session"}));
  EXPECT_FALSE(fs::exists(session));
  EXPECT_EQ(ReadText(app / "keep.json"), "keep");
}

TEST_F(TreeDeletionTest, AStepThatIsNotAFolderStopsTheWalk) {
  WriteText(app, "a file where the folder belongs");
  EXPECT_FALSE(
      DeleteTreeBelow(base.path().wstring(), {L"TalvexorExamBrowser", L"WebView2Session"}));
  EXPECT_EQ(ReadText(app), "a file where the folder belongs");
  EXPECT_FALSE(DeleteTreeBelow(base.path().wstring(), {L"Missing", L"WebView2Session"}));
}

// The student's junctions: inside the tree, as the session folder itself, and as a step of
// the walk. Each link goes, or stops the walk; what it leads to stays.
TEST_F(TreeDeletionTest, JunctionsAreDeletedOrStopTheWalkAndTheirTargetsStay) {
  WriteText(elsewhere.path() / "system.dll", "keep");
  fs::create_directories(session);
  if (!MakeJunction(session / "link", elsewhere.path())) {
    GTEST_SKIP() << "this system cannot make a junction";
  }
  EXPECT_TRUE(DeleteTreeBelow(base.path().wstring(), {L"TalvexorExamBrowser", L"WebView2Session"}));
  EXPECT_FALSE(fs::exists(session));
  EXPECT_EQ(ReadText(elsewhere.path() / "system.dll"), "keep");

  ASSERT_TRUE(MakeJunction(session, elsewhere.path()));
  EXPECT_TRUE(DeleteTreeBelow(base.path().wstring(), {L"TalvexorExamBrowser", L"WebView2Session"}));
  EXPECT_EQ(ReadText(elsewhere.path() / "system.dll"), "keep");

  fs::remove_all(app);
  fs::create_directories(elsewhere.path() / "WebView2Session");
  WriteText(elsewhere.path() / "WebView2Session" / "x", "keep");
  ASSERT_TRUE(MakeJunction(app, elsewhere.path()));
  EXPECT_FALSE(
      DeleteTreeBelow(base.path().wstring(), {L"TalvexorExamBrowser", L"WebView2Session"}));
  EXPECT_EQ(ReadText(elsewhere.path() / "WebView2Session" / "x"), "keep");
}

}  // namespace
}  // namespace orv::test
