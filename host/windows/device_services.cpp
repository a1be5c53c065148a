#include "host/windows/device_services.h"

#include <windows.h>

#include <endpointvolume.h>
#include <mmdeviceapi.h>

#include <optional>

#include "host/common/child_commands.h"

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
  wchar_t folder[MAX_PATH];
  const DWORD n = ExpandEnvironmentStringsW(L"%LOCALAPPDATA%\\TalvexorExamBrowser\\WebView2Session",
                                            folder, MAX_PATH);
  if (n == 0 || n > MAX_PATH) return;
  // An unset LOCALAPPDATA stays unexpanded and is refused for its '%'.
  std::optional<ChildCommand> command = BuildSessionWipeCommand(SystemFolder(), folder);
  if (!command) return;
  StartDetached(std::move(*command), nullptr);
}

bool LaunchInstaller(const std::wstring& installerPath, const std::wstring& logPath) {
  std::optional<ChildCommand> command =
      BuildInstallerCommand(SystemFolder(), installerPath, logPath);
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
