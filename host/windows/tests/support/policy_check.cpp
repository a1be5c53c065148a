#include "policy_check.h"

#include <string>

namespace orv::test {

std::optional<DWORD> ReadDword(HKEY root, const wchar_t* key, const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (RegGetValueW(root, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

void WriteDword(HKEY root, const wchar_t* key, const wchar_t* name, DWORD value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) ==
      ERROR_SUCCESS) {
    RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof(value));
    RegCloseKey(handle);
  }
}

std::optional<std::wstring> ReadString(HKEY root, const wchar_t* key, const wchar_t* name) {
  wchar_t value[1024];
  DWORD size = sizeof(value);
  if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(value);
}

std::optional<std::wstring> RestoreEntry() {
  return ReadString(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                    L"TalvexorExamBrowserRestore");
}

std::optional<std::string> RestoreTask() {
  wchar_t system[MAX_PATH];
  const UINT n = GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring path = std::wstring(system, n) + L"\\Tasks\\TalvexorExamBrowserRestore";
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
    bytes.append(buffer, read);
  CloseHandle(file);
  // Kept as UTF-16 by Windows and as UTF-8 by Wine: the ASCII of either is enough here.
  std::string text;
  for (char c : bytes) {
    if (c != '\0') text += c;
  }
  return text;
}

const std::vector<PolicyRow>& LockdownRows() {
  static const std::vector<PolicyRow> rows = {
      {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
       L"DisableTaskMgr", 1},
      {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
       L"DisableLockWorkstation", 1},
      {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
       L"DisableChangePassword", 1},
      {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
       L"HideFastUserSwitching", 1},
      {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
       L"DisableTaskMgr", 1},
      {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
       L"DisableLockWorkstation", 1},
      {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
       L"DisableChangePassword", 1},
      {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
       L"HideFastUserSwitching", 1},
      {HKEY_CURRENT_USER, L"Software\\Policies\\Microsoft\\Windows\\Explorer",
       L"DisableNotificationCenter", 1},
      {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Policies\\Microsoft\\Windows\\Explorer",
       L"DisableNotificationCenter", 1},
      {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\PushNotifications",
       L"ToastEnabled", 0},
  };
  return rows;
}

namespace {

std::string Narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) s += c < 0x80 ? static_cast<char>(c) : '?';
  return s;
}

std::string RowName(const PolicyRow& row) {
  return std::string(row.root == HKEY_CURRENT_USER ? "HKCU\\" : "HKLM\\") + Narrow(row.key) + "\\" +
         Narrow(row.name);
}

}  // namespace

std::string PoliciesInPlace() {
  for (const PolicyRow& row : LockdownRows()) {
    const auto value = ReadDword(row.root, row.key, row.name);
    if (value != row.data) return RowName(row) + " is not " + std::to_string(row.data);
  }
  const std::optional<std::wstring> entry = RestoreEntry();
  const std::wstring program = L"\\orv_restore_lockdown.exe\"";
  if (!entry || entry->size() < program.size() ||
      entry->compare(entry->size() - program.size(), program.size(), program) != 0) {
    return "no RunOnce entry \"<folder>\\orv_restore_lockdown.exe\"";
  }
  if (!RestoreTask()) return "no restore task";
  return {};
}

std::string PoliciesReleased() {
  for (const PolicyRow& row : LockdownRows()) {
    const auto value = ReadDword(row.root, row.key, row.name);
    if (std::wstring(row.name) == L"ToastEnabled") {
      if (value != 1u) return RowName(row) + " is not 1";
    } else if (value) {
      return RowName(row) + " is still set";
    }
  }
  if (RestoreEntry()) return "the RunOnce entry is still there";
  if (RestoreTask()) return "the restore task is still there";
  return {};
}

}  // namespace orv::test
