#include "host/windows/program_folder.h"

#include <aclapi.h>
#include <sddl.h>

#include "host/windows/engine_project.h"

namespace orv::host::win {

namespace {

constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                               FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC |
                               WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

bool IsTrustedWriter(PSID sid) {
  if (sid == nullptr || !IsValidSid(sid)) return false;
  if (IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid)) {
    return true;
  }
  PSID trustedInstaller = nullptr;
  if (!ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                              &trustedInstaller)) {
    return false;
  }
  const bool same = EqualSid(sid, trustedInstaller) != 0;
  LocalFree(trustedInstaller);
  return same;
}

}  // namespace

bool OnlyAdministratorsCanWrite(PSECURITY_DESCRIPTOR descriptor) {
  PSID owner = nullptr;
  BOOL ownerDefaulted = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted) || !IsTrustedWriter(owner)) {
    return false;
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present ||
      dacl == nullptr) {
    return false;
  }
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) {
      continue;
    }
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if ((allowed->Mask & kWriteRights) != 0 && !IsTrustedWriter(sid)) return false;
  }
  return true;
}

bool OnlyAdministratorsCanWrite(const std::wstring& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool trusted = OnlyAdministratorsCanWrite(descriptor);
  LocalFree(descriptor);
  return trusted;
}

std::wstring FirstWritableProgramPath() {
  const std::wstring folder = ExecutableFolder();
  if (folder.empty()) return L"?";
  const EngineProject project = BuildEngineProject();
  for (const std::wstring& path : {folder, folder + L"data", folder + project.modulePath}) {
    if (!OnlyAdministratorsCanWrite(path)) return path;
  }
  return {};
}

}  // namespace orv::host::win
