#include "app/core/services/security_channel.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <coroutine>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/core/platform/atomic_file.h"
#include "app/core/services/error_log.h"

namespace orv {

namespace {

using namespace std::chrono_literals;

// Awaits one reply of MethodChannel::invokeMethod, whether the reply handler runs inside
// invokeMethod or later. A call that is never answered never completes.
class ReplyAwaiter {
 public:
  ReplyAwaiter(MethodChannel& channel, std::string method, Value arguments)
      : channel_(channel),
        method_(std::move(method)),
        arguments_(std::move(arguments)),
        state_(std::make_shared<State>()) {}

  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> waiter) {
    state_->waiter = waiter;
    channel_.invokeMethod(method_, arguments_, [state = state_](const MethodReply& reply) {
      if (state->reply) return;
      state->reply = reply;
      if (state->suspended) state->waiter.resume();
    });
    if (state_->reply) return false;  // answered synchronously: carry on without suspending
    state_->suspended = true;
    return true;
  }
  MethodReply await_resume() { return std::move(*state_->reply); }

 private:
  struct State {
    std::optional<MethodReply> reply;
    std::coroutine_handle<> waiter;
    bool suspended = false;
  };
  MethodChannel& channel_;
  std::string method_;
  Value arguments_;
  std::shared_ptr<State> state_;
};

QString failureText(const MethodReply& reply) {
  switch (reply.kind) {
    case MethodReply::Kind::Error: {
      QString text = QString::fromStdString(reply.errorCode);
      if (reply.errorMessage)
        text += QStringLiteral(": ") + QString::fromStdString(*reply.errorMessage);
      return text;
    }
    case MethodReply::Kind::NotImplemented:
      return QStringLiteral("not implemented");
    case MethodReply::Kind::Success:
      return QStringLiteral("unexpected reply value");
  }
  return {};
}

// A bool reply: the value when it is a bool, `whenNull` for a null reply, nothing otherwise.
std::optional<bool> boolReply(const MethodReply& reply, bool whenNull) {
  if (!reply.isSuccess()) return std::nullopt;
  if (reply.value.isNull()) return whenNull;
  if (reply.value.isBool()) return reply.value.asBool();
  return std::nullopt;
}

void defaultEndProcess(int code) {
  std::fflush(nullptr);
  // No static destructors: the host's window and the toolkit may still be alive.
  std::_Exit(code);
}

}  // namespace

QByteArray proctorOverrideText(qint64 overrideUntilMs, const QString& reason) {
  return QByteArrayLiteral("{\"override_until_ms\":") + QByteArray::number(overrideUntilMs) +
         QByteArrayLiteral(",\"reason\":\"") + reason.toUtf8() + QByteArrayLiteral("\"}\n");
}

SecurityChannel::SecurityChannel(BinaryMessenger& moduleEnd, Clock& clock, AppPaths paths,
                                 Hooks hooks)
    : channel_(moduleEnd, kSecurityChannel),
      clock_(clock),
      paths_(std::move(paths)),
      hooks_(std::move(hooks)) {}

void SecurityChannel::setWebViewRuntimeDisposer(std::function<QCoro::Task<>()> dispose) {
  hooks_.disposeWebViewRuntime = std::move(dispose);
}

QCoro::Task<MethodReply> SecurityChannel::_call(std::string method, Value arguments) {
  co_return co_await ReplyAwaiter(channel_, std::move(method), std::move(arguments));
}

QCoro::Task<bool> SecurityChannel::enableLockdown() {
  const MethodReply reply = co_await _call("enableLockdown");
  if (reply.isNotImplemented()) {
    qDebug().noquote() << "[SecurityChannel] Native plugin not implemented on this runner";
    co_return true;
  }
  if (const auto value = boolReply(reply, true)) co_return *value;
  qDebug().noquote() << "[SecurityChannel] Error enabling lockdown: " + failureText(reply);
  co_return false;
}

QCoro::Task<bool> SecurityChannel::disableLockdown() {
  const MethodReply reply = co_await _call("disableLockdown");
  if (reply.isNotImplemented()) co_return true;
  if (const auto value = boolReply(reply, true)) co_return *value;
  qDebug().noquote() << "[SecurityChannel] Error disabling lockdown: " + failureText(reply);
  co_return false;
}

QCoro::Task<bool> SecurityChannel::isMultipleDisplaysConnected() {
  const MethodReply reply = co_await _call("isMultipleDisplaysConnected");
  co_return boolReply(reply, false).value_or(false);
}

QCoro::Task<std::optional<Value>> SecurityChannel::queryHost(std::string method) {
  const MethodReply reply = co_await _call(method);
  if (!reply.isSuccess()) {
    qDebug().noquote() << "[SecurityChannel] " + QString::fromStdString(method) + ": " +
                              failureText(reply);
    co_return std::nullopt;
  }
  co_return reply.value;
}

QCoro::Task<> SecurityChannel::forceMaximumVolume() {
  const MethodReply reply = co_await _call("forceMaximumVolume");
  if (!reply.isSuccess())
    qDebug().noquote() << "[SecurityChannel] Could not force max volume: " + failureText(reply);
}

QCoro::Task<> SecurityChannel::setExitLockState(bool locked) {
  ValueMap arguments;
  arguments.emplace_back(Value("locked"), Value(locked));
  co_await _call("setExitLockState", Value(std::move(arguments)));
}

QCoro::Task<> SecurityChannel::setExitCodeRequired(bool required) {
  ValueMap arguments;
  arguments.emplace_back(Value("required"), Value(required));
  co_await _call("setExitCodeRequired", Value(std::move(arguments)));
}

QCoro::Task<> SecurityChannel::writeProctorOverride() {
  const MethodReply reply = co_await _call("writeProctorOverride");
  if (!reply.isSuccess()) _writeOverrideFallback();
}

void SecurityChannel::_writeOverrideFallback() {
  // Every step is best effort: a folder that cannot be written leaves things as they are.
  QDir().mkpath(paths_.machineDataDir);
  const QString overrideFile = paths_.machineFile(kProctorOverrideFile);
  const auto failure =
      writeFileAtomically(overrideFile, proctorOverrideText(clock_.nowMs() + kOverridePeriodMs,
                                                            QStringLiteral("updater_or_override")));
  if (failure && errors_) {
    errors_->logError(QStringLiteral("Gagal menulis berkas izin keluar ") + overrideFile +
                          QStringLiteral(": ") + *failure,
                      QStringLiteral("MACHINE_FOLDER_WRITE"));
  }
  const QString marker = paths_.machineFile(kSessionMarkerFile);
  if (QFile::exists(marker)) QFile::remove(marker);
}

void SecurityChannel::_endProcess(int code) {
  if (hooks_.endProcess)
    hooks_.endProcess(code);
  else
    defaultEndProcess(code);
}

QCoro::Task<bool> SecurityChannel::launchInstallerAndExit(QString installerPath, QString logPath) {
  try {
    if (hooks_.disposeWebViewRuntime) co_await hooks_.disposeWebViewRuntime();
    co_await clock_.sleep(120ms);
    ValueMap arguments;
    arguments.emplace_back(Value("installerPath"), Value(installerPath.toStdString()));
    arguments.emplace_back(Value("logPath"), Value(logPath.toStdString()));
    const MethodReply reply = co_await _call("launchInstallerAndExit", Value(std::move(arguments)));
    if (boolReply(reply, false) != true) co_return false;
    co_await clock_.sleep(2s);
    _endProcess(0);
    co_return true;
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<> SecurityChannel::exitApp(bool emergencyOverride) {
  // Any failure on the way skips straight to the end: the process must go regardless.
  try {
    if (emergencyOverride) co_await writeProctorOverride();
    co_await disableLockdown();
    if (hooks_.disposeWebViewRuntime) co_await hooks_.disposeWebViewRuntime();
    co_await clock_.sleep(150ms);
    const MethodReply reply = co_await _call("exitApp");
    if (reply.isSuccess()) co_await clock_.sleep(2s);
  } catch (...) {
  }
  _endProcess(0);
}

void SecurityChannel::setSecurityEventHandler(SecurityEventHandler handler) {
  eventHandler_ = std::move(handler);
  _installIncomingCallHandler();
}

void SecurityChannel::setExitChordRefusedHandler(std::function<void()> handler) {
  exitChordRefusedHandler_ = std::move(handler);
  _installIncomingCallHandler();
}

void SecurityChannel::setLockdownActivityHandler(
    std::function<void(QString event, QString detail)> handler) {
  lockdownActivityHandler_ = std::move(handler);
  _installIncomingCallHandler();
}

void SecurityChannel::_installIncomingCallHandler() {
  if (handlerInstalled_) return;
  handlerInstalled_ = true;
  channel_.setMethodCallHandler(
      [this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        if (call.method == kExitChordRefusedEvent) {
          if (exitChordRefusedHandler_) exitChordRefusedHandler_();
          result->success(Value());
          return;
        }
        const ValueMap arguments = call.arguments.isMap() ? call.arguments.asMap() : ValueMap{};
        // A copy: the handler may replace itself while it runs.
        if (SecurityEventHandler handler = eventHandler_) {
          try {
            handler(QString::fromStdString(call.method), arguments);
          } catch (...) {
            // A screen's failure must not leave the host's call unanswered.
          }
        } else if (call.method == kLockdownActivityEvent && lockdownActivityHandler_) {
          const auto text = [&](const char* key) {
            for (const auto& [k, v] : arguments)
              if (k.isString() && k.asString() == key && v.isString())
                return QString::fromStdString(v.asString());
            return QString();
          };
          lockdownActivityHandler_(text("event"), text("detail"));
        }
        result->success(Value());
      });
}

QCoro::Task<bool> SecurityChannel::playBeep(QString) { co_return false; }
QCoro::Task<int> SecurityChannel::getBatteryLevel() { co_return 100; }
QCoro::Task<bool> SecurityChannel::isBluetoothEnabled() { co_return false; }
QCoro::Task<bool> SecurityChannel::isDndAccessGranted() { co_return true; }
QCoro::Task<bool> SecurityChannel::isHeadsetConnected() { co_return false; }
QCoro::Task<bool> SecurityChannel::isMultiWindowActive() { co_return false; }
QCoro::Task<> SecurityChannel::openDndSettings() { co_return; }

}  // namespace orv
