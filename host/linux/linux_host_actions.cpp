#include "host/linux/linux_host_actions.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "host/linux/host_window.h"
#include "host/linux/linux_lockdown_platform.h"

namespace orv::host {

namespace {
void notAvailable(const char* name) {
  std::cerr << "[Host] " << name << ": not available on this host yet" << std::endl;
}
}  // namespace

void LinuxHostActions::setWindow(HostWindow* window) { window_ = window; }

void LinuxHostActions::ApplyLockdown() {
  if (window_) host::ApplyLockdown(lockdown_, platform_, window_->nativeHandle());
}

void LinuxHostActions::ReleaseLockdown() { host::ReleaseLockdown(lockdown_, platform_); }

void LinuxHostActions::WriteOverrideFile() { notAvailable("WriteOverrideFile"); }

void LinuxHostActions::ScheduleSessionWipe() { notAvailable("ScheduleSessionWipe"); }

bool LinuxHostActions::LaunchInstaller(const std::string&, const std::string&) {
  notAvailable("LaunchInstaller");
  return false;
}

void LinuxHostActions::DeleteSessionMarker() { notAvailable("DeleteSessionMarker"); }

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

void LinuxHostActions::MaximizeVolume() { notAvailable("MaximizeVolume"); }

bool LinuxHostActions::HasMultipleMonitors() { return QGuiApplication::screens().size() > 1; }

}  // namespace orv::host
