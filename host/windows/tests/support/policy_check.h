// The lockdown's registry values as an outside observer reads them.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace orv::test {

std::optional<DWORD> ReadDword(HKEY root, const wchar_t* key, const wchar_t* name);
void WriteDword(HKEY root, const wchar_t* key, const wchar_t* name, DWORD value);
std::optional<std::wstring> ReadString(HKEY root, const wchar_t* key, const wchar_t* name);
// The logon entry that undoes the lockdown after a power cut (HKCU RunOnce).
std::optional<std::wstring> RestoreEntry();
// The scheduled task that undoes the machine's rows after a power cut: the definition the
// system keeps in its Tasks folder, or none.
std::optional<std::string> RestoreTask();

// The eleven lockdown values, spelled out here as an outside observer sees them.
struct PolicyRow {
  HKEY root;
  const wchar_t* key;
  const wchar_t* name;
  DWORD data;
};
const std::vector<PolicyRow>& LockdownRows();
// Every row present with its data and the restore entry and task in place / every row gone
// except ToastEnabled = 1, and neither restore entry nor task. On failure the text names the
// first thing off.
std::string PoliciesInPlace();
std::string PoliciesReleased();

}  // namespace orv::test
