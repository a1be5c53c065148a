// orv_exam_browser for Linux/X11: loads the application module, shows it in the kiosk
// window and runs the event loop until the window is closed. Every way out of the process
// that can be observed releases the lockdown.
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "host/common/lockdown_state.h"
#include "host/linux/engine_project.h"
#include "host/linux/host_window.h"
#include "host/linux/linux_host_actions.h"
#include "host/linux/linux_lockdown_platform.h"
#include "host/linux/x11_keyboard_grab.h"
#include "orv/module_library.h"

namespace {

// The process-wide lockdown record and its platform, reachable from the exit handlers.
orv::host::LockdownState gLockdown;
orv::host::LinuxLockdownPlatform* gPlatform = nullptr;

void releaseAtExit() {
  if (gPlatform) orv::host::ReleaseLockdown(gLockdown, *gPlatform);
}

void releaseOnSignal(int sig) {
  releaseAtExit();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void installExitHandlers() {
  std::atexit(&releaseAtExit);
  for (int sig : {SIGTERM, SIGINT, SIGABRT, SIGHUP}) std::signal(sig, &releaseOnSignal);
}

std::string executableDir(const char* argv0) {
  // /proc/self/exe names the real file even when started through a link or from PATH.
  const QFileInfo self(QStringLiteral("/proc/self/exe"));
  const QString target = self.symLinkTarget();
  if (!target.isEmpty()) return QFileInfo(target).absolutePath().toStdString();
  return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath().toStdString();
}

int fail(const std::string& line) {
  std::cerr << "orv_exam_browser: " << line << std::endl;
  releaseAtExit();
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  installExitHandlers();

  // The project is taken before QApplication, which removes the arguments it knows.
  orv::host::EngineProject project =
      orv::host::BuildEngineProject(executableDir(argv[0]), argc, argv);

  // The module is loaded before, and so unloaded after, the QApplication it uses.
  std::string loadError;
  std::unique_ptr<orv::ModuleLibrary> module =
      orv::ModuleLibrary::open(project.modulePath, &loadError);
  if (!module) {
    return fail("cannot load application module " + project.modulePath + ": " + loadError);
  }

  // The module's web engine shares GL contexts with the widgets.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QApplication app(argc, argv);

  orv::host::LinuxHostActions* actionsForChords = nullptr;
  orv::host::X11KeyboardGrab keyboard(gLockdown, [&actionsForChords] {
    if (actionsForChords) actionsForChords->PerformMasterExit();
  });
  orv::host::LinuxLockdownPlatform platform(&keyboard);
  gPlatform = &platform;
  orv::host::LinuxHostActions actions(gLockdown, platform);
  actionsForChords = &actions;
  int code = 0;
  {
    orv::host::HostWindow window(std::move(project), *module, gLockdown, platform);
    actions.setWindow(&window);
    std::string error;
    if (!window.create(actions, &error)) {
      actions.setWindow(nullptr);
      return fail(error);
    }
    QApplication::exec();
    orv::host::ReleaseLockdown(gLockdown, platform);
    actions.setWindow(nullptr);
  }
  gPlatform = nullptr;
  return code;
}
