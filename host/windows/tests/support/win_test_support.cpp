#include "win_test_support.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace orv::test {

namespace fs = std::filesystem;

fs::path TestbedFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(path).parent_path();
}

TempFolder::TempFolder() {
  std::random_device random;
  path_ = fs::temp_directory_path() /
          ("orv-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(random()));
  fs::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool WaitForFile(const fs::path& path, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool WaitUntilGone(const fs::path& path, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (fs::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

HelperProcess::HelperProcess(const std::wstring& exeName, const std::wstring& arguments) {
  const fs::path exe = TestbedFolder() / exeName;
  const fs::path readyFile = folder_.path() / "ready";
  std::wstring commandLine = L"\"" + exe.wstring() + L"\" \"" + readyFile.wstring() + L"\"";
  if (!arguments.empty()) commandLine += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info_)) {
    return;
  }
  ready_ = WaitForFile(readyFile, std::chrono::seconds(10));
}

HelperProcess::~HelperProcess() {
  if (info_.hProcess == nullptr) return;
  TerminateProcess(info_.hProcess, 0);
  WaitForSingleObject(info_.hProcess, 5000);
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
}

namespace {

struct WindowSearch {
  DWORD pid;
  const wchar_t* className;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != search->pid) return TRUE;
  if (search->className != nullptr) {
    wchar_t name[64];
    if (GetClassNameW(window, name, 64) == 0 || std::wstring(name) != search->className) {
      return TRUE;
    }
  }
  search->found.push_back(window);
  return TRUE;
}

}  // namespace

std::vector<HWND> HelperProcess::Windows(const wchar_t* className) const {
  WindowSearch search{info_.dwProcessId, className, {}};
  EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<std::string> HostRun::Result::Lines(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& line : log) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  }
  return out;
}

HostRun::Result HostRun::Run(std::chrono::milliseconds timeout) const {
  TempFolder folder;
  const fs::path scriptFile = folder.path() / "script.txt";
  const fs::path logFile = folder.path() / "log.txt";
  std::string text;
  for (const std::string& line : script) text += line + "\n";
  WriteText(scriptFile, text);

  // The child inherits this process's environment, set for the run and put back afterwards.
  std::vector<std::pair<std::wstring, std::wstring>> vars = environment;
  vars.emplace_back(L"ORV_TEST_SCRIPT", scriptFile.wstring());
  vars.emplace_back(L"ORV_TEST_LOG", logFile.wstring());
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved;
  for (const auto& [name, value] : vars) {
    wchar_t old[4096];
    const DWORD n = GetEnvironmentVariableW(name.c_str(), old, 4096);
    saved.emplace_back(name, n > 0 && n < 4096 ? std::optional<std::wstring>(old) : std::nullopt);
    SetEnvironmentVariableW(name.c_str(), value.c_str());
  }

  Result result;
  const fs::path exe = program.empty() ? TestbedFolder() / L"orv_exam_browser.exe" : program;
  std::wstring commandLine = L"\"" + exe.wstring() + L"\"";
  if (!arguments.empty()) commandLine += L" " + arguments;
  std::wstring desktopName = desktop != nullptr ? desktop : L"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.lpDesktop = desktop != nullptr ? desktopName.data() : nullptr;
  PROCESS_INFORMATION info{};
  const std::wstring cwd = currentFolder.wstring();
  result.started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                  noChildProcesses ? CREATE_SUSPENDED : 0, nullptr,
                                  cwd.empty() ? nullptr : cwd.c_str(), &startup, &info) != 0;
  HANDLE job = nullptr;
  if (result.started && noChildProcesses) {
    job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_BASIC_LIMIT_INFORMATION limit{};
    limit.LimitFlags = JOB_OBJECT_LIMIT_ACTIVE_PROCESS;
    limit.ActiveProcessLimit = 1;
    const bool limited =
        job != nullptr &&
        SetInformationJobObject(job, JobObjectBasicLimitInformation, &limit, sizeof(limit)) &&
        AssignProcessToJobObject(job, info.hProcess);
    if (!limited) result.jobRefused = true;
    ResumeThread(info.hThread);
  }
  for (const auto& [name, value] : saved) {
    SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
  }
  if (!result.started) return result;

  if (WaitForSingleObject(info.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
    result.timedOut = true;
    TerminateProcess(info.hProcess, 99);
    WaitForSingleObject(info.hProcess, 5000);
  }
  GetExitCodeProcess(info.hProcess, &result.exitCode);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  if (job != nullptr) CloseHandle(job);

  std::istringstream lines(ReadText(logFile));
  std::string line;
  while (std::getline(lines, line)) result.log.push_back(line);
  return result;
}

std::string DescribeSecurity(const fs::path& path) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                            &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return "unreadable";
  }
  auto sidText = [](PSID sid) {
    char* text = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidA(sid, &text)) return std::string("none");
    std::string out = text;
    LocalFree(text);
    return out;
  };
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  std::string out =
      "owner=" + sidText(owner) + " protected=" + ((control & SE_DACL_PROTECTED) ? "1" : "0");
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) break;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    char entry[64];
    std::snprintf(entry, sizeof entry, ":%x:%lx", allowed->Header.AceFlags,
                  static_cast<unsigned long>(allowed->Mask));
    out += " " + sidText(const_cast<DWORD*>(&allowed->SidStart)) + entry;
  }
  LocalFree(descriptor);
  return out;
}

std::string TrustedFolderSecurity() {
  // Object and container inherit (3); full control 1f01ff; read and execute 1200a9.
  return "owner=S-1-5-32-544 protected=1 S-1-5-18:3:1f01ff S-1-5-32-544:3:1f01ff "
         "S-1-5-32-545:3:1200a9";
}

bool SystemKeepsFileDacls() {
  TempFolder probe;
  return SetSecurity(probe.path(), L"D:P(A;OICI;FA;;;BA)") &&
         DescribeSecurity(probe.path()).find(" protected=1 S-1-5-32-544:3:1f01ff") !=
             std::string::npos;
}

bool SetSecurity(const fs::path& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return false;
  }
  PACL dacl = nullptr;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  const bool isProtected = std::wstring(sddl).rfind(L"D:P", 0) == 0;
  std::wstring name = path.wstring();
  const bool ok = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION |
                                            (isProtected ? PROTECTED_DACL_SECURITY_INFORMATION
                                                         : UNPROTECTED_DACL_SECURITY_INFORMATION),
                                        nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
  LocalFree(descriptor);
  return ok;
}

std::string XmlElement(const std::string& xml, const std::string& tag) {
  const size_t start = xml.find("<" + tag + ">");
  const size_t end = xml.find("</" + tag + ">");
  if (start == std::string::npos || end == std::string::npos || end < start) return {};
  return xml.substr(start + tag.size() + 2, end - start - tag.size() - 2);
}

fs::path SessionFolder() { return fs::path(L"C:\\ProgramData\\TalvexorExamBrowser"); }
fs::path MarkerFile() { return SessionFolder() / L"active_session.json"; }
fs::path OverrideFile() { return SessionFolder() / L"proctor_override.json"; }

}  // namespace orv::test
