// The Windows routines behind the security channel's methods.
#pragma once

#include <windows.h>

#include <functional>

#include "host/common/security_dispatcher.h"

namespace orv::host::win {

class WindowsHostActions final : public HostActions {
 public:
  // `mainWindow` answers the host window's current handle (none once it is destroyed);
  // `requestClose` closes it as the host's own request.
  WindowsHostActions(std::function<HWND()> mainWindow, std::function<void()> requestClose);

  void ApplyLockdown() override;
  void ReleaseLockdown() override;
  void SetExitLocked(bool locked) override;
  void SetExitCodeRequired(bool required) override;
  void WriteOverrideFile() override;
  void ScheduleSessionWipe() override;
  bool LaunchInstaller(const std::string& installerPath, const std::string& logPath) override;
  void DeleteSessionMarker() override;
  void CloseMainWindow() override;
  void ExitProcessNow(int code) override;
  void MaximizeVolume() override;
  bool HasMultipleMonitors() override;
  std::vector<std::string> ProcessNames() override;
  EnvironmentFacts ProbeEnvironment() override;

 private:
  std::function<HWND()> mainWindow_;
  std::function<void()> requestClose_;
};

}  // namespace orv::host::win
