// The machine-wide folder's security and the host's no-follow writer, on real files and
// folders. Where the system cannot show a case (Wine keeps no file DACLs, reports no file
// symbolic link as a reparse point and cannot create one), the case says so and is skipped.
#include <gtest/gtest.h>

#include "host/windows/machine_folder.h"
#include "win_test_support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using namespace orv::host::win;

bool IsReparsePoint(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

class MachineFolderTest : public testing::Test {
 protected:
  // The folder's end state: a real folder, administrators-only where DACLs are kept.
  void ExpectTrustedFolder(bool secured) {
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder)));
    EXPECT_FALSE(IsReparsePoint(folder));
    if (keepsDacls) {
      EXPECT_TRUE(secured);
      EXPECT_EQ(DescribeSecurity(folder), TrustedFolderSecurity());
    } else {
      EXPECT_FALSE(secured) << "a folder whose DACL is not kept was reported trusted";
    }
  }

  TempFolder root;
  const fs::path folder = root.path() / "machine";
  const fs::path outside = root.path() / "outside";
  const bool keepsDacls = SystemKeepsFileDacls();
};

TEST_F(MachineFolderTest, MissingFolderIsCreatedAdministratorsOnly) {
  ExpectTrustedFolder(SecureFolder(folder.wstring()));
}

// What a student could leave where the folder belongs, before the host first runs.
struct PlantedCase {
  const char* name;
  // Empty when planted; otherwise why this system cannot show the case.
  std::string (*plant)(const fs::path& folder, const fs::path& outside);
};
void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }

std::string OpenToEveryone(const fs::path& folder, const fs::path&) {
  fs::create_directories(folder);
  if (!SystemKeepsFileDacls()) return "this system keeps no file DACLs";
  SetSecurity(folder, L"D:(A;OICI;FA;;;WD)(A;OICI;FA;;;BU)");
  return {};
}

// No write for Users of its own, but not protected, so ProgramData's own ACEs (Users may
// create files and folders) flow in.
std::string Unprotected(const fs::path& folder, const fs::path&) {
  fs::create_directories(folder);
  if (!SystemKeepsFileDacls()) return "this system keeps no file DACLs";
  SetSecurity(folder, L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FR;;;BU)");
  return {};
}

std::string AFileInItsPlace(const fs::path& folder, const fs::path&) {
  WriteText(folder, "planted");
  return {};
}

std::string ALinkToAnotherFolder(const fs::path& folder, const fs::path& outside) {
  fs::create_directories(outside);
  WriteText(outside / "keep.txt", "keep");
  CreateSymbolicLinkW(folder.c_str(), outside.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
  if (!IsReparsePoint(folder)) return "this system cannot create a directory symbolic link";
  return {};
}

class PlantedFolderTest : public MachineFolderTest,
                          public testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedFolderTest, IsReplacedByARealAdministratorsOnlyFolder) {
  const std::string cannot = GetParam().plant(folder, outside);
  if (!cannot.empty()) GTEST_SKIP() << cannot;
  ExpectTrustedFolder(SecureFolder(folder.wstring()));
  if (fs::exists(outside)) {
    EXPECT_EQ(ReadText(outside / "keep.txt"), "keep") << "the link's target was touched";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Planted, PlantedFolderTest,
    testing::Values(PlantedCase{"OpenToEveryone", &OpenToEveryone},
                    PlantedCase{"Unprotected", &Unprotected},
                    PlantedCase{"AFileInItsPlace", &AFileInItsPlace},
                    PlantedCase{"ALinkToAnotherFolder", &ALinkToAnotherFolder}),
    [](const testing::TestParamInfo<PlantedCase>& info) { return std::string(info.param.name); });

TEST_F(MachineFolderTest, SecuringAgainKeepsTheFilesInside) {
  if (!keepsDacls) GTEST_SKIP() << "this system keeps no file DACLs: no folder shows trusted";
  SecureFolder(folder.wstring());
  WriteText(folder / "active_session.json", "{}");
  SecureFolder(folder.wstring());
  EXPECT_EQ(ReadText(folder / "active_session.json"), "{}");
}

// The folders moved aside beside `folder`.
std::vector<fs::path> MovedAside(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const fs::directory_entry& e : fs::directory_iterator(folder.parent_path())) {
    if (e.path().filename().wstring().rfind(folder.filename().wstring() + L".untrusted-", 0) == 0) {
      found.push_back(e.path());
    }
  }
  return found;
}

// A folder the student made earlier: the student's handles to it would keep their rights
// through any change of owner or DACL, so it is moved aside whole and a fresh one made.
TEST_F(MachineFolderTest, AFolderOfUnknownTrustIsMovedAsideNotAdopted) {
  fs::create_directories(folder);
  if (keepsDacls) SetSecurity(folder, L"D:(A;OICI;FA;;;BU)");
  WriteText(folder / "installer.exe", "the student's program");
  ExpectTrustedFolder(SecureFolder(folder.wstring()));
  EXPECT_FALSE(fs::exists(folder / "installer.exe"));
  const std::vector<fs::path> aside = MovedAside(folder);
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadText(aside[0] / "installer.exe"), "the student's program");
}

// An open handle without delete sharing keeps the folder from being moved: nothing is then
// offered as trusted, and the folder stays the student's.
TEST_F(MachineFolderTest, AFolderThatCannotBeMovedAsideFailsClosed) {
  fs::create_directories(folder);
  WriteText(folder / "installer.exe", "the student's program");
  const HANDLE held = CreateFileW(folder.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const bool secured = SecureFolder(folder.wstring());
  CloseHandle(held);
  EXPECT_FALSE(secured);
  EXPECT_EQ(ReadText(folder / "installer.exe"), "the student's program");
  EXPECT_TRUE(MovedAside(folder).empty());
}

std::vector<std::string> Temporaries(const fs::path& folder) {
  std::vector<std::string> found;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    if (e.path().extension() == ".tmp") found.push_back(e.path().filename().string());
  }
  return found;
}

TEST_F(MachineFolderTest, WriterCreatesAndReplacesWithoutLeavingTemporaries) {
  fs::create_directories(folder);
  const fs::path target = folder / "proctor_override.json";
  ASSERT_TRUE(WriteFileNoFollow(target.wstring(), "first"));
  EXPECT_EQ(ReadText(target), "first");
  ASSERT_TRUE(WriteFileNoFollow(target.wstring(), "second\n"));
  EXPECT_EQ(ReadText(target), "second\n");
  EXPECT_FALSE(WriteFileNoFollow((folder / "missing" / "x.json").wstring(), "x"));
  EXPECT_TRUE(Temporaries(folder).empty());
}

// A hard link's other name keeps its bytes: the writer replaces the name, not the file.
TEST_F(MachineFolderTest, WriterNeverWritesThroughAPlantedHardLink) {
  fs::create_directories(folder);
  WriteText(outside, "the student's file");
  const fs::path target = folder / "proctor_override.json";
  ASSERT_TRUE(CreateHardLinkW(target.c_str(), outside.c_str(), nullptr));
  ASSERT_TRUE(WriteFileNoFollow(target.wstring(), "override"));
  EXPECT_EQ(ReadText(target), "override");
  EXPECT_EQ(ReadText(outside), "the student's file");
}

TEST_F(MachineFolderTest, WriterRefusesAFolderTarget) {
  fs::create_directories(folder / "active_session.json");
  EXPECT_FALSE(WriteFileNoFollow((folder / "active_session.json").wstring(), "x"));
  EXPECT_TRUE(fs::is_directory(folder / "active_session.json"));
  EXPECT_TRUE(Temporaries(folder).empty());
}

TEST_F(MachineFolderTest, WriterRefusesASymbolicLinkTarget) {
  fs::create_directories(folder);
  WriteText(outside, "the student's file");
  const fs::path target = folder / "active_session.json";
  CreateSymbolicLinkW(target.c_str(), outside.c_str(), 0);
  if (!IsReparsePoint(target)) GTEST_SKIP() << "this system shows no file symbolic link";
  EXPECT_FALSE(WriteFileNoFollow(target.wstring(), "x"));
  EXPECT_EQ(ReadText(outside), "the student's file");
  EXPECT_TRUE(Temporaries(folder).empty());
}

}  // namespace
}  // namespace orv::test
