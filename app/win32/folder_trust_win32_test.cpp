#include "app/core/platform/folder_trust_win32.h"

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

namespace orv::win32 {
namespace {

// Descriptors built in memory: Wine keeps no owner on files, so the rules are shown here.
TEST(FolderTrust, OnlyAdministratorsMayOwnOrChangeIt) {
  const struct {
    const char* name;
    const wchar_t* sddl;
    bool trusted;
  } cases[] = {
      {"administrators and system only", L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", true},
      {"owned by system", L"O:SYD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", true},
      {"users may read and list", L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", true},
      {"users may write", L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;BU)", false},
      {"users may add files", L"O:BAD:P(A;OICI;FA;;;BA)(A;;0x2;;;BU)", false},
      {"everyone may delete", L"O:BAD:P(A;OICI;FA;;;BA)(A;;SD;;;WD)", false},
      {"creator owner, for what is made inside", L"O:BAD:P(A;OICI;FA;;;BA)(A;OICIIO;FA;;;CO)",
       true},
      {"owned by a user", L"O:BUD:P(A;OICI;FA;;;BA)", false},
      {"no access list", L"O:BA", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    const std::string problem = securityTrustProblem(descriptor);
    EXPECT_EQ(problem.empty(), c.trusted) << problem;
    LocalFree(descriptor);
  }
}

// A folder the student could have made (default security in the temporary folder) is refused,
// as is one that is not there.
TEST(FolderTrust, AnOrdinaryOrMissingFolderIsRefused) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"orv_trust_plain";
  CreateDirectoryW(folder.c_str(), nullptr);
  EXPECT_FALSE(folderTrustProblem(folder).empty());
  RemoveDirectoryW(folder.c_str());
  EXPECT_FALSE(folderTrustProblem(folder).empty());
}

}  // namespace
}  // namespace orv::win32
