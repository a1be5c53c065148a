// The composition root of the module: one instance of every process-wide service, built in
// start-up order and handed by reference to the screens. It is a plain class on purpose:
// a new service becomes one member below, in its place in that order, constructed from the
// members above it. Tests build their own root with their own settings and folders.
#pragma once

#include <QObject>

#include <memory>

#include "app/core/app_config.h"
#include "app/core/platform/clock.h"
#include "app/core/platform/paths.h"
#include "app/core/platform/signature_verifier.h"
#include "app/core/platform/startup_marks.h"
#include "app/core/services/activity_logger.h"
#include "app/core/services/app_lifecycle.h"
#include "app/core/services/audio_service.h"
#include "app/core/services/environment_monitor.h"
#include "app/core/services/error_reporter_service.h"
#include "app/core/services/exit_guard.h"
#include "app/core/services/google_account.h"
#include "app/core/services/proctor_lock_service.h"
#include "app/core/services/request_guard.h"
#include "app/core/services/runtime_installer.h"
#include "app/core/services/security_channel.h"
#include "app/core/services/session_cache_writer.h"
#include "app/core/services/unawaited_tasks.h"
#include "app/core/services/update_checker.h"
#include "app/core/services/web_engine_warm_up.h"
#include "app/core/services/webview_runtime_service.h"
#include "orv/binary_messenger.h"

namespace orv {

class EmergencyKeyHandler;
class FrameworkErrorHook;

class AppRoot {
 public:
  // Seams a test root replaces; empty members take the production choice.
  struct Overrides {
    std::unique_ptr<Clock> clock;
    std::optional<WebRuntimeEngine> webEngine;
    AudioPlayerFactory audioPlayers;
    // Without audioPlayers: the Qt Multimedia player's library (empty: data/audio.so beside
    // the program).
    QString audioLibrary;
    SecurityChannel::Hooks channelHooks;  // endProcess; the web-view disposal is ours
    std::unique_ptr<SignatureVerifier> signatureVerifier;
    // Installer downloads and runs; empty sources take the build settings' three installers.
    std::optional<RuntimeInstaller::Options> runtimeInstall;
    // What the environment monitor reads; none: this platform's probes.
    std::unique_ptr<EnvironmentProbe> environmentProbe;
  };

  AppRoot(AppConfig config, AppPaths paths, BinaryMessenger& hostMessenger,
          std::unique_ptr<Clock> clock = nullptr);
  AppRoot(AppConfig config, AppPaths paths, BinaryMessenger& hostMessenger, Overrides overrides);
  ~AppRoot();
  // The production root: build settings, this platform's folders, the system clock, and the
  // sound players of the library `audioLibrary` (the module's data/audio.so).
  static std::unique_ptr<AppRoot> forThisPlatform(BinaryMessenger& hostMessenger,
                                                  QString audioLibrary = {});

  AppRoot(const AppRoot&) = delete;
  AppRoot& operator=(const AppRoot&) = delete;

  const AppConfig& config() const { return config_; }
  const AppPaths& paths() const { return paths_; }
  Clock& clock() { return *clock_; }
  const StartupMarks& startupMarks() const { return marks_; }
  // The module's end of the messenger; the security channel lives on it.
  BinaryMessenger& hostMessenger() { return hostMessenger_; }

  UnawaitedTasks& tasks() { return tasks_; }
  // Exists exactly as long as the services: the owner of work that must not resume after them.
  const QObject& lifetime() const { return lifetime_; }
  ErrorReporterService& errorReporter() { return errorReporter_; }
  WebViewRuntimeService& webViewRuntime() { return webViewRuntime_; }
  WebRequestGuard& requestGuard() { return requestGuard_; }
  WebEngineWarmUp& webEngineWarmUp() { return webEngineWarmUp_; }
  SignatureVerifier& signatureVerifier() { return *signatureVerifier_; }
  RuntimeInstaller& runtimeInstaller() { return runtimeInstaller_; }
  SecurityChannel& security() { return security_; }
  ProctorLockService& proctorLock() { return proctorLock_; }
  ActivityLogger& activity() { return activity_; }
  ExitGuard& exitGuard() { return exitGuard_; }
  AudioService& audio() { return audio_; }
  EnvironmentMonitor& environment() { return environment_; }
  SessionCacheWriter& sessionCacheWriter() { return cacheWriter_; }
  UpdateChecker& updates() { return *updates_; }
  GoogleAccount& google() { return *google_; }
  // What the host reports of its window: hidden or minimised, shown or restored.
  AppLifecycle& lifecycle() { return lifecycle_; }

  // Installed by start-up (module_main), in its order; they live as long as the root.
  void installFrameworkErrorHook();
  void installEmergencyKeyHandler();
  EmergencyKeyHandler* emergencyKeyHandler() const { return keyHandler_.get(); }

 private:
  // Settings and platform seams, needed by everything below.
  AppConfig config_;
  AppPaths paths_;
  std::unique_ptr<Clock> clock_;
  BinaryMessenger& hostMessenger_;
  StartupMarks marks_ = StartupMarks::fromEnvironment();

  // Services, in start-up order (members are built top to bottom and destroyed bottom up).
  UnawaitedTasks tasks_;
  AppLifecycle lifecycle_;
  ErrorReporterService errorReporter_;
  std::unique_ptr<FrameworkErrorHook> frameworkHook_;
  // Before the runtime, whose environments put every request to it; it logs through
  // activity_ only from the event loop, long after both exist.
  WebRequestGuard requestGuard_{config_, activity_};
  WebViewRuntimeService webViewRuntime_;
  WebEngineWarmUp webEngineWarmUp_{webViewRuntime_};
  std::unique_ptr<SignatureVerifier> signatureVerifier_;
  RuntimeInstaller runtimeInstaller_;
  SecurityChannel security_;
  ActivityLogger activity_;
  ProctorLockService proctorLock_;
  ExitGuard exitGuard_;
  AudioService audio_;
  std::unique_ptr<EnvironmentProbe> environmentProbe_;
  EnvironmentMonitor environment_;
  SessionCacheWriter cacheWriter_;
  std::unique_ptr<UpdateChecker> updates_;
  std::unique_ptr<GoogleAccount> google_;
  std::unique_ptr<EmergencyKeyHandler> keyHandler_;
  // Last, so first to go: work answered after it (a worker's result) resumes nothing.
  QObject lifetime_;
};

}  // namespace orv
