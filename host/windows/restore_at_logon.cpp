#include "host/windows/restore_at_logon.h"

#include <windows.h>

#include "host/windows/engine_project.h"
#include "host/windows/machine_folder.h"  // WriteFileNoFollow

namespace orv::host::win {

namespace {

constexpr wchar_t kRunOnceKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr DWORD kSchtasksWaitMs = 20000;

std::wstring XmlEscaped(std::wstring_view text) {
  std::wstring out;
  for (wchar_t c : text) {
    switch (c) {
      case L'&':
        out += L"&amp;";
        break;
      case L'<':
        out += L"&lt;";
        break;
      case L'>':
        out += L"&gt;";
        break;
      case L'"':
        out += L"&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The system's schtasks.exe by its full path, never one found through the search path.
bool RunSchtasks(std::wstring arguments) {
  wchar_t system[MAX_PATH];
  const UINT n = GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  const std::wstring program = std::wstring(system, n) + L"\\schtasks.exe";
  std::wstring commandLine = L"\"" + program + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  DWORD code = 1;
  if (WaitForSingleObject(process.hProcess, kSchtasksWaitMs) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code == 0;
}

}  // namespace

std::wstring RestoreProgramPath() {
  const std::wstring folder = ExecutableFolder();
  return folder.empty() ? std::wstring() : folder + kRestoreProgramName;
}

std::wstring RestoreTaskXml(std::wstring_view program) {
  return L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
         L"<Task version=\"1.2\" "
         L"xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
         L"  <Triggers><LogonTrigger><Enabled>true</Enabled></LogonTrigger></Triggers>\r\n"
         L"  <Principals><Principal id=\"System\"><UserId>S-1-5-18</UserId>"
         L"<RunLevel>HighestAvailable</RunLevel></Principal></Principals>\r\n"
         L"  <Settings><DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>"
         L"<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>"
         L"<ExecutionTimeLimit>PT5M</ExecutionTimeLimit><Enabled>true</Enabled></Settings>\r\n"
         L"  <Actions Context=\"System\"><Exec><Command>" +
         XmlEscaped(program) + L"</Command><Arguments>" + std::wstring(kMachineRestoreFlag) +
         L"</Arguments></Exec></Actions>\r\n"
         L"</Task>\r\n";
}

void ArmUserRestore() {
  const std::wstring program = RestoreProgramPath();
  if (program.empty()) return;
  const std::wstring command = L"\"" + program + L"\"";
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunOnceKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExW(key, kRestoreEntryName, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                 static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

bool DisarmUserRestore() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunOnceKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
    return false;
  }
  const bool removed = RegDeleteValueW(key, kRestoreEntryName) == ERROR_SUCCESS;
  RegCloseKey(key);
  return removed;
}

bool ArmMachineRestore() {
  const std::wstring program = RestoreProgramPath();
  if (program.empty()) return false;
  const std::wstring xml = RestoreTaskXml(program);
  std::string bytes = "\xFF\xFE";
  bytes.append(reinterpret_cast<const char*>(xml.data()), xml.size() * sizeof(wchar_t));
  // SYSTEM runs what the definition names, so it is staged beside the program: product builds
  // start only from a folder that administrators alone can write.
  const std::wstring definition = ExecutableFolder() + L"restore_task.xml";
  if (!WriteFileNoFollow(definition, bytes)) return false;
  const bool created = RunSchtasks(L"/Create /TN " + std::wstring(kRestoreTaskName) + L" /XML \"" +
                                   definition + L"\" /F");
  DeleteFileW(definition.c_str());
  return created;
}

void DisarmMachineRestore() {
  RunSchtasks(L"/Delete /TN " + std::wstring(kRestoreTaskName) + L" /F");
}

}  // namespace orv::host::win
