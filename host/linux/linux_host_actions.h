// The host routines behind the security channel, as the Linux host has them.
#pragma once

#include <QPointer>
#include <QWidget>

#include "host/common/lockdown_state.h"
#include "host/common/security_dispatcher.h"
#include "host/linux/linux_session_services.h"

namespace orv::host {

class HostWindow;
class LinuxLockdownPlatform;

class LinuxHostActions final : public HostActions {
 public:
  LinuxHostActions(
      LockdownState& lockdown, LinuxLockdownPlatform& platform,
      linux_host::SessionFolders folders = linux_host::SessionFolders::forThisMachine())
      : lockdown_(lockdown), platform_(platform), folders_(std::move(folders)) {}

  void setWindow(HostWindow* window);

  void ApplyLockdown() override;
  void ReleaseLockdown() override;
  void SetExitLocked(bool locked) override { lockdown_.exitLocked.store(locked); }
  void SetExitCodeRequired(bool required) override { lockdown_.exitCodeRequired.store(required); }
  void WriteOverrideFile() override;
  void ScheduleSessionWipe() override;
  bool LaunchInstaller(const std::string& installerPath, const std::string& logPath) override;
  void DeleteSessionMarker() override;
  void CloseMainWindow() override;
  [[noreturn]] void ExitProcessNow(int code) override;
  void MaximizeVolume() override;
  bool HasMultipleMonitors() override;

  // The master and exit chords: override written, profile wipe scheduled, lockdown released,
  // and the process ends at once with code 0; the module gets no say.
  [[noreturn]] void PerformMasterExit();

 private:
  LockdownState& lockdown_;
  LinuxLockdownPlatform& platform_;
  linux_host::SessionFolders folders_;
  QPointer<HostWindow> window_;
};

}  // namespace orv::host
