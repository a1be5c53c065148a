#include "host/linux/linux_host_actions.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <QDateTime>

#include "host/common/session_files.h"
#include "host/linux/host_window.h"
#include "host/linux/linux_lockdown_platform.h"

namespace orv::host {

void LinuxHostActions::setWindow(HostWindow* window) { window_ = window; }

void LinuxHostActions::ApplyLockdown() {
  if (window_) host::ApplyLockdown(lockdown_, platform_, window_->nativeHandle());
}

void LinuxHostActions::ReleaseLockdown() { host::ReleaseLockdown(lockdown_, platform_); }

void LinuxHostActions::WriteOverrideFile() {
  linux_host::WriteOverride(folders_, QDateTime::currentMSecsSinceEpoch(), kOverrideReasonHost);
}

void LinuxHostActions::ScheduleSessionWipe() { linux_host::ScheduleWipe(folders_); }

bool LinuxHostActions::LaunchInstaller(const std::string& installerPath,
                                       const std::string& logPath) {
  return linux_host::LaunchInstallerDetached(installerPath, logPath);
}

void LinuxHostActions::DeleteSessionMarker() { linux_host::DeleteMarker(folders_); }

void LinuxHostActions::CloseMainWindow() {
  // After the reply has gone out: the close runs from the event loop.
  if (window_) QMetaObject::invokeMethod(window_.data(), &QWidget::close, Qt::QueuedConnection);
}

void LinuxHostActions::ExitProcessNow(int code) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

void LinuxHostActions::MaximizeVolume() { linux_host::MaximizeVolume(); }

bool LinuxHostActions::HasMultipleMonitors() { return QGuiApplication::screens().size() > 1; }

}  // namespace orv::host

namespace orv::host {

void LinuxHostActions::PerformMasterExit() {
  WriteOverrideFile();
  ScheduleSessionWipe();
  ReleaseLockdown();
  ExitProcessNow(0);
}

}  // namespace orv::host
