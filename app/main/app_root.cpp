#include "app/main/app_root.h"

#include <orv/build_settings.h>
#include <QCoreApplication>
#include <QDir>

#include "app/core/platform/audio_module.h"
#include "app/core/services/google_auth_service.h"
#include "app/core/services/update_service.h"
#include "app/main/emergency_key_handler.h"
#include "app/main/error_hooks.h"
#include "app/main/module_main.h"
#include "app/views/update/update_dialogs.h"

namespace orv {

namespace {

// Before the process goes: a session save still running finishes first (it takes a fraction
// of a second), then the web view runtime is released.
SecurityChannel::Hooks channelHooks(SecurityChannel::Hooks given, WebViewRuntimeService& runtime,
                                    SessionCacheWriter& cacheWriter) {
  given.disposeWebViewRuntime = [&runtime, &cacheWriter]() -> QCoro::Task<> {
    co_await cacheWriter.idle();
    co_await runtime.dispose();
  };
  return given;
}

AudioPlayerFactory audioPlayers(AudioPlayerFactory given, QString library,
                                ErrorReporterService& errors) {
  if (given) return given;
  if (library.isEmpty())
    library =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/audio.so"));
  return moduleAudioPlayers(library, [&errors](const QString& error) {
    errors.recordPlatformError(error, std::nullopt);
  });
}

RuntimeInstaller::Options runtimeInstallOptions(std::optional<RuntimeInstaller::Options> given,
                                                const AppConfig& config, const AppPaths& paths,
                                                ErrorLog& errors, std::function<void()> push) {
  RuntimeInstaller::Options o = given ? std::move(*given) : RuntimeInstaller::Options{paths};
  if (o.sources.empty()) o.sources = runtimeInstallerSources(config);
  if (!o.errors) o.errors = &errors;
  if (!o.pushReports) o.pushReports = std::move(push);
  return o;
}

// Linux: this process reads the PC itself; Windows: the host does, over the channel.
std::unique_ptr<EnvironmentProbe> platformEnvironmentProbe(SecurityChannel& security) {
#ifdef Q_OS_WIN
  return std::make_unique<HostEnvironmentProbe>(security);
#else
  Q_UNUSED(security);
  LinuxEnvironmentProbe::Sources sources;
  if constexpr (build::kTestOverrides) {
    // A test's own process view: what else runs on the machine stays out of its verdicts.
    const QString procDir = qEnvironmentVariable(build::kTestProcDirVariable);
    if (QDir::isAbsolutePath(procDir)) sources.procDir = QDir::cleanPath(procDir).toStdString();
  }
  return std::make_unique<LinuxEnvironmentProbe>(std::move(sources));
#endif
}

// A resolved session is saved once the exam page has had its first load: on a two-core PC the
// save's digest beside that load made it take twice as long.
constexpr std::chrono::seconds kSessionSaveDelay{3};

}  // namespace

AppRoot::AppRoot(AppConfig config, AppPaths paths, BinaryMessenger& hostMessenger,
                 std::unique_ptr<Clock> clock)
    : AppRoot(std::move(config), std::move(paths), hostMessenger,
              Overrides{std::move(clock), std::nullopt, nullptr, {}, {}, nullptr, std::nullopt}) {}

AppRoot::AppRoot(AppConfig config, AppPaths paths, BinaryMessenger& hostMessenger, Overrides o)
    : config_(std::move(config)),
      paths_(std::move(paths)),
      clock_(o.clock ? std::move(o.clock) : std::make_unique<SystemClock>()),
      hostMessenger_(hostMessenger),
      errorReporter_(config_, *clock_, paths_),
      webViewRuntime_(WebViewRuntimeService::Options{
          paths_, processEnvironment(),
          requestGuard_.guarding(o.webEngine ? std::move(*o.webEngine)
                                             : WebRuntimeEngine::qtWebEngine())}),
      signatureVerifier_(o.signatureVerifier ? std::move(o.signatureVerifier)
                                             : makePlatformSignatureVerifier(config_)),
      runtimeInstaller_(
          webViewRuntime_, *signatureVerifier_,
          runtimeInstallOptions(std::move(o.runtimeInstall), config_, paths_, errorReporter_,
                                [this] { tasks_.start(errorReporter_.sendAllPendingReports()); })),
      security_(hostMessenger_, *clock_, paths_,
                channelHooks(std::move(o.channelHooks), webViewRuntime_, cacheWriter_)),
      activity_(config_, *clock_, paths_),
      proctorLock_(security_, *clock_, activity_, paths_, config_.proctorPort,
                   config_.serverBaseUrl),
      exitGuard_(security_, proctorLock_, activity_, tasks_,
                 QStringLiteral("Ctrl+%1+%2")
                     .arg(config_.chordLetter1.toUpper(), config_.chordLetter2.toUpper())),
      audio_(*clock_, audioPlayers(std::move(o.audioPlayers), o.audioLibrary, errorReporter_),
             {[this]() { return security_.forceMaximumVolume(); },
              [this](const QString& sound) { tasks_.start(security_.playBeep(sound)); }}),
      environmentProbe_(o.environmentProbe ? std::move(o.environmentProbe)
                                           : platformEnvironmentProbe(security_)),
      environment_(*environmentProbe_, EnvironmentMonitor::Options(),
                   [this](const QString& category, const QString& message) {
                     tasks_.start(activity_.log(category, message));
                   }),
      cacheWriter_(kSessionSaveDelay),
      updates_(std::make_unique<UpdateService>(
          config_, paths_, *clock_, security_, errorReporter_, *signatureVerifier_, tasks_,
          update::overlayUpdatePrompts(config_.versionName, tasks_))),
      google_(std::make_unique<GoogleAuthService>(webViewRuntime_, activity_, *clock_)) {
  proctorLock_.setErrorLog(&errorReporter_);
  security_.setErrorLog(&errorReporter_);
  // What the host took back while no exam is open; an open exam logs it with its own events.
  security_.setLockdownActivityHandler([this](const QString& event, const QString& detail) {
    tasks_.start(
        activity_.log(event.isEmpty() ? QStringLiteral("LOCKDOWN_ACTIVITY") : event, detail));
  });
}

AppRoot::~AppRoot() = default;

std::unique_ptr<AppRoot> AppRoot::forThisPlatform(BinaryMessenger& hostMessenger,
                                                  QString audioLibrary) {
  Overrides o;
  o.audioLibrary = std::move(audioLibrary);
  return std::make_unique<AppRoot>(AppConfig::fromBuildSettings(), AppPaths::forThisPlatform(),
                                   hostMessenger, std::move(o));
}

void AppRoot::installFrameworkErrorHook() {
  frameworkHook_ = std::make_unique<FrameworkErrorHook>(
      [this](const FrameworkErrorDetails& d) { errorReporter_.recordFrameworkError(d); });
}

void AppRoot::installEmergencyKeyHandler() {
  keyHandler_ = std::make_unique<EmergencyKeyHandler>(
      config_.chordLetter1, config_.chordLetter2,
      EmergencyKeyHandler::Callbacks{
          [this] { return exitGuard_.noCodeExitsClosed(); },
          [this](bool emergencyOverride) {
            tasks_.start(_performDesktopEmergencyExit(*this, emergencyOverride));
          },
          [this] { exitGuard_.recordRefusedExit(ExitGuard::Source::Module); }});
  keyHandler_->install();
}

}  // namespace orv
