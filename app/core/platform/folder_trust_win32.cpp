#include "app/core/platform/folder_trust_win32.h"

#ifdef _WIN32

// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on

namespace orv::win32 {

namespace {

bool isAdministration(PSID sid) {
  return sid && (IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
                 IsWellKnownSid(sid, WinLocalSystemSid));
}

// Rights that let a holder put a different file where the checked one was.
constexpr ACCESS_MASK kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                        FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE |
                                        WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

}  // namespace

std::string securityTrustProblem(void* descriptor) {
  PSID owner = nullptr;
  BOOL ownerDefaulted = FALSE, present = FALSE, daclDefaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted) ||
      !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &daclDefaulted))
    return "the folder's security cannot be read";
  if (!isAdministration(owner)) return "the folder is not owned by the administrators";
  if (!present || !dacl) return "the folder has no access list (everyone may change it)";
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&header)))
      return "the folder's access list cannot be read";
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
      continue;
    auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
    if ((ace->Mask & kChangingRights) && !isAdministration(&ace->SidStart))
      return "others than the administrators may change the folder";
  }
  return {};
}

std::string folderTrustProblem(const std::wstring& folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD status = GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT,
                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                             nullptr, nullptr, nullptr, nullptr, &descriptor);
  if (status != ERROR_SUCCESS)
    return "cannot read the folder's security (" + std::to_string(status) + ")";
  std::string problem = securityTrustProblem(descriptor);
  LocalFree(descriptor);
  return problem;
}

}  // namespace orv::win32

#endif  // _WIN32
