// orv_exam_browser for Linux/X11: loads the application module, shows it in the kiosk
// window and runs the event loop until the window is closed. Every way out of the process
// that can be observed releases the lockdown.
#include <unistd.h>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/lockdown_state.h"
#include "host/common/toolkit_environment.h"
#include "host/linux/audio_sinks.h"
#include "host/linux/engine_project.h"
#include "host/linux/exit_signals.h"
#include "host/linux/font_configuration_load.h"
#include "host/linux/host_window.h"
#include "host/linux/linux_host_actions.h"
#include "host/linux/linux_lockdown_platform.h"
#include "host/linux/logind_session_watch.h"
#include "host/linux/render_path.h"
#include "host/linux/x11_keyboard_grab.h"
#include "host/linux/xkb_server_keys.h"
#include "orv/module_library.h"

namespace {

// The process-wide lockdown record, and its platform while one exists, for the at-exit
// handler (the module or a library may call exit() from inside the loop).
orv::host::LockdownState gLockdown;
orv::host::LinuxLockdownPlatform* gPlatform = nullptr;

void releaseAtExit() {
  if (gPlatform) orv::host::ReleaseLockdown(gLockdown, *gPlatform);
}

// Makes the platform reachable from the at-exit handler for exactly its lifetime, and
// releases the lockdown once more when it ends, whichever way main leaves the scope.
class PlatformInUse {
 public:
  explicit PlatformInUse(orv::host::LinuxLockdownPlatform& platform) { gPlatform = &platform; }
  ~PlatformInUse() {
    releaseAtExit();
    gPlatform = nullptr;
  }
  PlatformInUse(const PlatformInUse&) = delete;
  PlatformInUse& operator=(const PlatformInUse&) = delete;
};

std::string executableDir(const char* argv0) {
  // /proc/self/exe names the real file even when started through a link or from PATH.
  const QFileInfo self(QStringLiteral("/proc/self/exe"));
  const QString target = self.symLinkTarget();
  if (!target.isEmpty()) return QFileInfo(target).absolutePath().toStdString();
  return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath().toStdString();
}

// Product builds start the toolkit and the engine from a clean slate; what the host needs
// (the drawing path, the sandbox switch) it sets itself afterwards.
void dropToolkitVariables() {
  if (!orv::host::ClearsToolkitVariables()) return;
  std::vector<std::string_view> entries;
  for (char** e = environ; *e; ++e) entries.emplace_back(*e);
  for (const std::string& name : orv::host::ToolkitVariablesIn(entries)) ::unsetenv(name.c_str());
}

// The host's start-up phases for the start-up benchmark, in the module's format.
void markStartup(const char* name) {
  static const bool enabled = qEnvironmentVariable("ORV_STARTUP_MARKS") == QLatin1String("1");
  if (!enabled) return;
  std::fprintf(stderr, "[Startup] %s %lld\n", name,
               static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
  std::fflush(stderr);
}

int fail(const std::string& line) {
  std::cerr << "orv_exam_browser: " << line << std::endl;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  markStartup("host_main");
  dropToolkitVariables();
  orv::host::applyAudioSinkRanks();
  // While the process has one thread: the helper that restores the server keys whatever
  // way the host ends, then the signal pipe.
  std::unique_ptr<orv::host::XkbServerKeys> serverKeys = orv::host::XkbServerKeys::Start();
  orv::host::ExitSignals::Install();
  std::atexit(&releaseAtExit);

  // The project is taken before QApplication, which removes the arguments it knows.
  orv::host::EngineProject project =
      orv::host::BuildEngineProject(executableDir(argv[0]), argc, argv);

  // The server keys go off before the toolkit connects: each key the helper changes makes
  // every connected client fetch the whole keymap again, which held the first frame for
  // ~45 ms. Now the toolkit reads the changed map once, and the lockdown finds it done. The
  // helper does it, and fontconfig reads its configuration, while the module loads.
  if (serverKeys) serverKeys->RequestSwitchOff();
  orv::host::FontConfigurationLoad fontConfiguration;

  // The module is loaded before, and so unloaded after, the QApplication it uses.
  std::string loadError;
  std::unique_ptr<orv::ModuleLibrary> module =
      orv::ModuleLibrary::open(project.modulePath, &loadError);
  fontConfiguration.wait();
  markStartup("module_loaded");
  if (!module) {
    return fail("cannot load application module " + project.modulePath + ": " + loadError);
  }
  if (serverKeys) serverKeys->SwitchOff();
  orv::host::RenderProbe renderProbe;
  orv::host::applyRenderPath(orv::host::chooseRenderPath(renderProbe.environment()));
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // The module has its arguments from the project; in product builds the toolkit gets none,
  // so no -platform, -plugin or --webEngineArgs from a shortcut reaches Qt or Chromium.
  int toolkitArgc = orv::host::ClearsToolkitVariables() ? 1 : argc;
  QApplication app(toolkitArgc, argv);
  renderProbe.close();
  markStartup("toolkit_created");

  orv::host::LinuxHostActions* actionsForChords = nullptr;
  orv::host::HostWindow* windowForChords = nullptr;
  orv::host::X11KeyboardGrab keyboard(
      gLockdown,
      [&actionsForChords] {
        if (actionsForChords) actionsForChords->PerformMasterExit();
      },
      [&windowForChords] {
        // Queued: the module is told from the event loop, not from inside the event filter.
        if (orv::host::HostWindow* w = windowForChords)
          QMetaObject::invokeMethod(
              w, [w] { w->reportExitChordRefused(); }, Qt::QueuedConnection);
      });
  orv::host::LinuxLockdownPlatform platform(&keyboard, serverKeys.get());
  const PlatformInUse platformInUse(platform);
  orv::host::ExitSignals exitSignals([&platform] { ReleaseLockdown(gLockdown, platform); });
  orv::host::LinuxHostActions actions(gLockdown, platform);
  actionsForChords = &actions;

  orv::host::HostWindow window(std::move(project), *module, gLockdown, platform);
  actions.setWindow(&window);
  windowForChords = &window;
  std::string error;
  if (!window.create(actions, &error)) return fail(error);
  markStartup("window_shown");

  orv::host::LogindSessionWatch session;
  QObject::connect(&session, &orv::host::LogindSessionWatch::lockedOrEnding, &window,
                   &orv::host::HostWindow::reportSessionLock);
  QObject::connect(&session, &orv::host::LogindSessionWatch::unlocked, &window,
                   &orv::host::HostWindow::reassertAfterUnlock);
  session.start();

  QApplication::exec();
  ReleaseLockdown(gLockdown, platform);
  return 0;
}
