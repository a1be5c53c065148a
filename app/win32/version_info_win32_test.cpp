#include "app/core/platform/version_info_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/core/platform/pe_version_info.h"

namespace orv::win32 {
namespace {

std::wstring ownPath() {
  wchar_t buffer[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return std::wstring(buffer, n);
}

std::vector<std::uint8_t> bytesOf(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// This program carries a version resource with two string tables (version_info_test.rc).
TEST(Win32VersionInfo, TheSystemAndTheOwnReaderAgreeOnARealProgram) {
  const std::vector<std::u16string> expected{u"Microsoft Edge Update", u"Another Product"};
  const peinfo::ProductNames system = productNamesOfFile(ownPath());
  EXPECT_EQ(system.names, expected) << system.error;

  const std::vector<std::uint8_t> image = bytesOf(ownPath());
  ASSERT_GT(image.size(), 1000u);
  const peinfo::ProductNames own = peinfo::readProductNames(image);
  EXPECT_EQ(own.names, expected) << own.error;
}

TEST(Win32VersionInfo, FilesWithoutAVersionResourceHaveNoName) {
  wchar_t folder[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
  const std::wstring text = std::wstring(folder) + L"orv_version_info_text.exe";
  {
    std::ofstream out(std::filesystem::path(text), std::ios::binary);
    out << "MZ but nothing else";
  }
  for (const std::wstring& path : {text, ownPath() + L".missing"}) {
    const peinfo::ProductNames r = productNamesOfFile(path);
    EXPECT_TRUE(r.names.empty());
    EXPECT_EQ(r.error, peinfo::kNoVersionResource);
  }
  DeleteFileW(text.c_str());
}

}  // namespace
}  // namespace orv::win32
