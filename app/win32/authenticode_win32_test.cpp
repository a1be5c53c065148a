#include "app/core/platform/authenticode_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "app/core/platform/authenticode_rules.h"

namespace orv::authenticode {
namespace {

std::wstring ownPath() {
  wchar_t buffer[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return std::wstring(buffer, n);
}

TEST(Win32Trust, RefusesUnsignedAndMissingFiles) {
  struct {
    std::wstring path;
    std::string_view reason;
  } cases[] = {
      {ownPath(), kReasonNoSignature},  // this test program carries no signature
      {ownPath() + L".missing", kReasonUnreadable},
      {L"C:\\windows", kReasonUnreadable},  // a folder
  };
  for (const auto& c : cases) {
    const Win32TrustResult r = verifyFileTrust(c.path);
    EXPECT_FALSE(r.trusted);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_TRUE(r.commonName.empty());
  }
}

}  // namespace
}  // namespace orv::authenticode
