// The composition root of the module: one instance of every process-wide service, built in
// start-up order and handed by reference to the screens. It is a plain class on purpose:
// a new service becomes one member below, in its place in that order, constructed from the
// members above it. Tests build their own root with their own settings and folders.
#pragma once

#include <memory>

#include "app/core/app_config.h"
#include "app/core/platform/clock.h"
#include "app/core/platform/paths.h"
#include "app/core/platform/signature_verifier.h"
#include "app/core/services/activity_logger.h"
#include "app/core/services/audio_service.h"
#include "app/core/services/error_reporter_service.h"
#include "app/core/services/google_account.h"
#include "app/core/services/proctor_lock_service.h"
#include "app/core/services/runtime_installer.h"
#include "app/core/services/security_channel.h"
#include "app/core/services/unawaited_tasks.h"
#include "app/core/services/update_checker.h"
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
    SecurityChannel::Hooks channelHooks;  // endProcess; the web-view disposal is ours
    std::unique_ptr<SignatureVerifier> signatureVerifier;
    // Installer downloads and runs; empty sources take the build settings' three installers.
    std::optional<RuntimeInstaller::Options> runtimeInstall;
  };

  AppRoot(AppConfig config, AppPaths paths, BinaryMessenger& hostMessenger,
          std::unique_ptr<Clock> clock = nullptr);
  AppRoot(AppConfig config, AppPaths paths, BinaryMessenger& hostMessenger, Overrides overrides);
  ~AppRoot();
  // The production root: build settings, this platform's folders, the system clock.
  static std::unique_ptr<AppRoot> forThisPlatform(BinaryMessenger& hostMessenger);

  AppRoot(const AppRoot&) = delete;
  AppRoot& operator=(const AppRoot&) = delete;

  const AppConfig& config() const { return config_; }
  const AppPaths& paths() const { return paths_; }
  Clock& clock() { return *clock_; }
  // The module's end of the messenger; the security channel lives on it.
  BinaryMessenger& hostMessenger() { return hostMessenger_; }

  UnawaitedTasks& tasks() { return tasks_; }
  ErrorReporterService& errorReporter() { return errorReporter_; }
  WebViewRuntimeService& webViewRuntime() { return webViewRuntime_; }
  SignatureVerifier& signatureVerifier() { return *signatureVerifier_; }
  RuntimeInstaller& runtimeInstaller() { return runtimeInstaller_; }
  SecurityChannel& security() { return security_; }
  ProctorLockService& proctorLock() { return proctorLock_; }
  ActivityLogger& activity() { return activity_; }
  AudioService& audio() { return audio_; }
  UpdateChecker& updates() { return *updates_; }
  GoogleAccount& google() { return *google_; }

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

  // Services, in start-up order (members are built top to bottom and destroyed bottom up).
  UnawaitedTasks tasks_;
  ErrorReporterService errorReporter_;
  std::unique_ptr<FrameworkErrorHook> frameworkHook_;
  WebViewRuntimeService webViewRuntime_;
  std::unique_ptr<SignatureVerifier> signatureVerifier_;
  RuntimeInstaller runtimeInstaller_;
  SecurityChannel security_;
  ProctorLockService proctorLock_;
  ActivityLogger activity_;
  AudioService audio_;
  // The update service of a later feature stands behind this one.
  std::unique_ptr<UpdateChecker> updates_ = std::make_unique<UnavailableUpdateChecker>();
  std::unique_ptr<GoogleAccount> google_;
  std::unique_ptr<EmergencyKeyHandler> keyHandler_;
};

}  // namespace orv
