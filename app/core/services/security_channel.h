// The module's only way to the native host: the security method channel. Every operation
// turns the host's answer, or its absence, into a plain value; no channel failure reaches
// the caller. Seven operations answer locally without asking the host; `exitApp` and a
// successful `launchInstallerAndExit` end the process.
#pragma once

#include <qcorotask.h>
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/platform/clock.h"
#include "app/core/platform/paths.h"
#include "orv/method_channel.h"

namespace orv {

inline constexpr char kSecurityChannel[] = "orvanel.exam/security";
inline constexpr char kProctorOverrideFile[] = "proctor_override.json";
inline constexpr char kSessionMarkerFile[] = "active_session.json";
inline constexpr qint64 kOverridePeriodMs = 600000;
// The host's report of an exit chord it swallowed because the exit is closed.
inline constexpr char kExitChordRefusedEvent[] = "onExitChordRefused";
// The host took something back from another program (a lost window, a window above the kiosk,
// a refused close request): {"event": NAME, "detail": TEXT}, for the activity log.
inline constexpr char kLockdownActivityEvent[] = "onLockdownActivity";

// The override file's one line: {"override_until_ms":N,"reason":"R"} and a line feed.
QByteArray proctorOverrideText(qint64 overrideUntilMs, const QString& reason);

// Receives the host's events: the method name and its argument map (empty when the host
// sent something other than a map).
using SecurityEventHandler = std::function<void(const QString& method, const ValueMap& arguments)>;

class ErrorLog;

class SecurityChannel {
 public:
  struct Hooks {
    // Ends the process with `code`. Default: flush the console streams and exit at once.
    std::function<void(int code)> endProcess;
    // Releases the shared web view runtime before the process goes. Default: nothing to do.
    std::function<QCoro::Task<>()> disposeWebViewRuntime;
  };

  SecurityChannel(BinaryMessenger& moduleEnd, Clock& clock, AppPaths paths, Hooks hooks = {});
  SecurityChannel(const SecurityChannel&) = delete;
  SecurityChannel& operator=(const SecurityChannel&) = delete;

  // The web view runtime is created after the channel; the root plugs its disposal in here.
  void setWebViewRuntimeDisposer(std::function<QCoro::Task<>()> dispose);

  QCoro::Task<bool> enableLockdown();
  QCoro::Task<bool> disableLockdown();
  QCoro::Task<bool> isMultipleDisplaysConnected();
  QCoro::Task<> forceMaximumVolume();
  QCoro::Task<> setExitLockState(bool locked);
  // Whether the open exam asks for an exit code: the host then closes its exit chord too.
  QCoro::Task<> setExitCodeRequired(bool required);
  // Asks the host to write the override; when the call fails, writes it here instead.
  QCoro::Task<> writeProctorOverride();
  // Hands the installer to the host; false when it could not be started. On success the
  // process ends (usually the host ends it before the reply arrives).
  QCoro::Task<bool> launchInstallerAndExit(QString installerPath, QString logPath);
  // Releases the lockdown, lets the host close and ends the process with code 0.
  QCoro::Task<> exitApp(bool emergencyOverride = false);
  // The value of a host query without arguments; nothing when the host failed or does not
  // know the method.
  QCoro::Task<std::optional<Value>> queryHost(std::string method);

  // Where an override the module cannot write itself (the host's call failed) is reported;
  // none: not reported.
  void setErrorLog(ErrorLog* errors) { errors_ = errors; }

  // Replaces the current event handler (an empty one clears it). The channel's incoming-call
  // handler is installed on the first call and stays for the life of the module.
  void setSecurityEventHandler(SecurityEventHandler handler);
  // Receives the host's refused exit chords, whichever screen is shown; not passed to the
  // screens' handler.
  void setExitChordRefusedHandler(std::function<void()> handler);
  // Receives the host's lockdown activity while no screen's handler is set (the entry screen);
  // an open exam's handler gets it with the other host events.
  void setLockdownActivityHandler(std::function<void(QString event, QString detail)> handler);

  // Answered here; nothing is sent to the host.
  QCoro::Task<bool> playBeep(QString sound);
  QCoro::Task<int> getBatteryLevel();
  QCoro::Task<bool> isBluetoothEnabled();
  QCoro::Task<bool> isDndAccessGranted();
  QCoro::Task<bool> isHeadsetConnected();
  QCoro::Task<bool> isMultiWindowActive();
  QCoro::Task<> openDndSettings();

 private:
  QCoro::Task<MethodReply> _call(std::string method, Value arguments = Value());
  void _writeOverrideFallback();
  void _endProcess(int code);
  void _installIncomingCallHandler();

  MethodChannel channel_;
  Clock& clock_;
  AppPaths paths_;
  Hooks hooks_;
  SecurityEventHandler eventHandler_;
  std::function<void()> exitChordRefusedHandler_;
  std::function<void(QString, QString)> lockdownActivityHandler_;
  ErrorLog* errors_ = nullptr;
  bool handlerInstalled_ = false;
};

}  // namespace orv
