#include "host/windows/device_services.h"

#include <windows.h>

#include <shellapi.h>

#include <endpointvolume.h>
#include <mmdeviceapi.h>

#include <cwchar>
#include <optional>

#include "host/common/child_commands.h"
#include "host/windows/machine_folder.h"
#include "host/windows/tree_deletion.h"

namespace orv::host::win {

namespace {

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH];
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  return (n == 0 || n >= MAX_PATH) ? std::wstring() : std::wstring(folder, n);
}

bool StartDetached(ChildCommand command, wchar_t* desktop) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.lpDesktop = desktop;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(command.application.c_str(), command.commandLine.data(), nullptr, nullptr,
                      FALSE, CREATE_NO_WINDOW | DETACHED_PROCESS, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace

void ScheduleSessionWipe() {
  wchar_t exe[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  ChildCommand command;
  command.application.assign(exe, n);
  command.commandLine = L"\"" + command.application + L"\" " + std::wstring(kSessionWipeFlag) +
                        L" " + std::to_wstring(GetCurrentProcessId());
  StartDetached(std::move(command), nullptr);
}

unsigned long SessionWipeParent() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return 0;
  unsigned long parent = 0;
  if (count == 3 && argv[1] == kSessionWipeFlag) parent = std::wcstoul(argv[2], nullptr, 10);
  LocalFree(argv);
  return parent;
}

void WipeSessionFolderAfter(unsigned long parent) {
  if (const HANDLE host = OpenProcess(SYNCHRONIZE, FALSE, parent)) {
    WaitForSingleObject(host, 60000);
    CloseHandle(host);
  }
  wchar_t base[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", base, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  // The engine's helper processes may hold a file a moment longer than the host.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (DeleteTreeBelow(base, {L"TalvexorExamBrowser", L"WebView2Session"})) return;
    Sleep(1000);
  }
}

bool LaunchInstaller(const std::wstring& installerPath, const std::wstring& logPath) {
  std::wstring log;
  if (!logPath.empty()) {
    std::wstring name = logPath.substr(logPath.find_last_of(L"\\/") + 1);
    if (name.empty() || name == L"." || name == L"..") name = L"installer.log";
    log = std::wstring(kMachineFolder) + L"\\" + name;
  }
  std::optional<ChildCommand> command = BuildInstallerCommand(SystemFolder(), installerPath, log);
  if (!command) return false;
  wchar_t desktop[] = L"winsta0\\Default";
  return StartDetached(std::move(*command), desktop);
}

void MaximizeVolume() {
  const bool comReady = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  IMMDeviceEnumerator* enumerator = nullptr;
  if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                                 __uuidof(IMMDeviceEnumerator),
                                 reinterpret_cast<void**>(&enumerator)))) {
    IMMDevice* device = nullptr;
    if (SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device))) {
      IAudioEndpointVolume* volume = nullptr;
      if (SUCCEEDED(device->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_INPROC_SERVER, nullptr,
                                     reinterpret_cast<void**>(&volume)))) {
        volume->SetMute(FALSE, nullptr);
        volume->SetMasterVolumeLevelScalar(1.0f, nullptr);
        volume->Release();
      }
      device->Release();
    }
    enumerator->Release();
  }
  if (comReady) CoUninitialize();
}

bool HasMultipleMonitors() { return GetSystemMetrics(SM_CMONITORS) > 1; }

}  // namespace orv::host::win
