#include "host/windows/machine_folder.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <cstdio>
#include <cwchar>

namespace orv::host::win {

namespace {

constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                               FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC |
                               WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Frees a LocalAlloc'd pointer (security descriptors from the conversion and query calls).
class LocalMemory {
 public:
  LocalMemory() = default;
  ~LocalMemory() {
    if (pointer_ != nullptr) LocalFree(pointer_);
  }
  LocalMemory(const LocalMemory&) = delete;
  LocalMemory& operator=(const LocalMemory&) = delete;
  PSECURITY_DESCRIPTOR* out() { return &pointer_; }
  PSECURITY_DESCRIPTOR get() const { return pointer_; }

 private:
  PSECURITY_DESCRIPTOR pointer_ = nullptr;
};

bool IsAdministratorsOrSystem(PSID sid) {
  return sid != nullptr && (IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
                            IsWellKnownSid(sid, WinLocalSystemSid));
}

// Owner SYSTEM or Administrators, a protected DACL, and no ACE that lets anyone else write.
bool HasTrustedSecurity(const std::wstring& folder) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  LocalMemory descriptor;
  if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                            &dacl, nullptr, descriptor.out()) != ERROR_SUCCESS) {
    return false;
  }
  if (!IsAdministratorsOrSystem(owner) || dacl == nullptr) return false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorControl(descriptor.get(), &control, &revision) ||
      (control & SE_DACL_PROTECTED) == 0) {
    return false;
  }
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if ((allowed->Mask & kWriteRights) != 0 && !IsAdministratorsOrSystem(sid)) return false;
  }
  return true;
}

bool CreateTrustedFolder(const std::wstring& folder) {
  LocalMemory descriptor;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kMachineFolderSddl, SDDL_REVISION_1,
                                                            descriptor.out(), nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor.get(), FALSE};
  return CreateDirectoryW(folder.c_str(), &attributes) != 0;
}

bool IsLinkOrFile(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A name beside `path` that nothing has used: process, time and a counter.
std::wstring UniqueBeside(const std::wstring& path, const wchar_t* kind) {
  static std::atomic<unsigned> counter{0};
  wchar_t suffix[80];
  swprintf(suffix, 80, L".%ls-%lu-%llu-%u", kind, GetCurrentProcessId(),
           static_cast<unsigned long long>(GetTickCount64()), counter.fetch_add(1));
  return path + suffix;
}

std::wstring TemporaryBeside(const std::wstring& path) {
  return UniqueBeside(path, L"tmp") + L".tmp";
}

}  // namespace

bool SecureFolder(const std::wstring& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (!IsLinkOrFile(attributes) && HasTrustedSecurity(folder)) return true;
    // Never taken over: handles opened on it earlier keep their rights whatever its DACL
    // becomes. A link goes by its own name, never by its target.
    if (!MoveFileExW(folder.c_str(), UniqueBeside(folder, L"untrusted").c_str(), 0)) return false;
  }
  // CreateDirectory fails on any name that appeared meanwhile, so what stands there is ours.
  return CreateTrustedFolder(folder) && HasTrustedSecurity(folder);
}

bool SecureMachineFolders() {
  const bool machine = SecureFolder(kMachineFolder);
  const bool installers = SecureFolder(kInstallersFolder);
  if (machine && installers) return true;
  std::fprintf(stderr,
               "[Host] Folder %ls tidak dapat diamankan; pembaruan dan pemasangan tidak "
               "disiapkan di sana.\n",
               kMachineFolder);
  return false;
}

bool WriteFileNoFollow(const std::wstring& path, std::string_view bytes) {
  const DWORD target = GetFileAttributesW(path.c_str());
  if (target != INVALID_FILE_ATTRIBUTES &&
      (target & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return false;
  }
  const std::wstring temporary = TemporaryBeside(path);
  const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool complete =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size() && FlushFileBuffers(file);
  CloseHandle(file);
  if (!complete || !MoveFileExW(temporary.c_str(), path.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace orv::host::win
