#include "app/views/exam/exam_webview.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QWindow>

#include "app/core/services/activity_logger.h"
#include "app/core/services/app_lifecycle.h"
#include "app/core/services/audio_service.h"
#include "app/core/services/environment_monitor.h"
#include "app/core/services/error_log.h"
#include "app/core/services/security_channel.h"
#include "app/views/exam/alarm_overlay.h"
#include "app/views/exam/exam_webview_internal.h"
#include "app/views/ui/icons.h"

// Security events from the host, the device checks, the window's lifecycle and the siren.

namespace orv {

namespace {

constexpr auto kBluetoothDisabled = static_cast<ui::Icon>(0xe1a9);
constexpr auto kHeadsetOff = static_cast<ui::Icon>(0xe33a);

using exam_detail::boolText;

QString valueText(const Value& v) {
  if (v.isNull()) return QStringLiteral("null");
  if (v.isString()) return QString::fromStdString(v.asString());
  if (v.isBool()) return boolText(v.asBool());
  if (v.isInt32()) return QString::number(v.asInt32());
  if (v.isInt64()) return QString::number(v.asInt64());
  if (v.isDouble()) return QString::number(v.asDouble());
  if (v.isMap()) {
    QStringList parts;
    for (const auto& [k, val] : v.asMap())
      parts << valueText(k) + QStringLiteral(": ") + valueText(val);
    return '{' + parts.join(QStringLiteral(", ")) + '}';
  }
  if (v.isList()) {
    QStringList parts;
    for (const auto& item : v.asList()) parts << valueText(item);
    return '[' + parts.join(QStringLiteral(", ")) + ']';
  }
  return {};
}

std::optional<QString> argument(const ValueMap& arguments, const char* key) {
  for (const auto& [k, v] : arguments)
    if (k.isString() && k.asString() == key)
      return v.isNull() ? std::nullopt : std::optional(valueText(v));
  return std::nullopt;
}

// The alarm screen's headline and spoken text for a violation type.
std::pair<QString, QString> violationTexts(const QString& type) {
  if (type == QLatin1String("MULTI_WINDOW"))
    return {QStringLiteral("PELANGGARAN MULTISCREEN"),
            QStringLiteral("Peringatan! Dilarang membuka layar ganda!")};
  if (type == EnvironmentWatch::kProhibitedProgramType)
    return {QStringLiteral("PROGRAM TERLARANG TERDETEKSI"),
            QStringLiteral("Peringatan! Program terlarang terdeteksi!")};
  if (type == EnvironmentWatch::kRemoteSessionType)
    return {QStringLiteral("SESI JARAK JAUH TERDETEKSI"),
            QStringLiteral("Peringatan! Sesi jarak jauh terdeteksi!")};
  return {QStringLiteral("PERCOBAAN KELUAR PAKSA"),
          QStringLiteral("Peringatan! Percobaan keluar paksa!")};
}

}  // namespace

// ---- security events ----

void ExamWebView::_handleNativeSecurityEvent(const QString& method, const ValueMap& arguments) {
  if (closed_ || exiting_) return;
  services_.activity.log(QStringLiteral("SECURITY_EVENT"),
                         method + QStringLiteral(": ") + valueText(Value(arguments)));
  if (method == QLatin1String("onPowerRestartAttempt")) {
    ++violationCount_;
    const QString source = argument(arguments, "source").value_or(QStringLiteral("unknown"));
    services_.errors.logError(
        QStringLiteral("Siswa menahan tombol Power (percobaan restart paksa) ke-") +
            QString::number(violationCount_),
        QStringLiteral("POWER_RESTART_ATTEMPT"), std::nullopt,
        nlohmann::ordered_json{{"source", source.toStdString()}});
    _start(_triggerFatalViolationSiren(
        QStringLiteral("TERDETEKSI MENEKAN TOMBOL POWER LEBIH DARI BATAS WAJAR"),
        QStringLiteral("PERCOBAAN RESTART PAKSA"),
        QStringLiteral("Peringatan! Percobaan restart paksa!")));
  } else if (method == QLatin1String("onSecurityViolation")) {
    const QString type = argument(arguments, "type").value_or(QStringLiteral("VIOLATION"));
    const QString message =
        argument(arguments, "message").value_or(QStringLiteral("Pelanggaran keamanan ujian"));
    ++violationCount_;
    services_.errors.logError(
        message + QStringLiteral(" (Pelanggaran ke-") + QString::number(violationCount_) + ')',
        type);
    const auto [headline, alarmText] = violationTexts(type);
    _start(_triggerFatalViolationSiren(message.toUpper(), headline, alarmText));
  }
}

QCoro::Task<> ExamWebView::_triggerFatalViolationSiren(QString message, QString headline,
                                                       QString alarmText) {
  auto* stack = ui::OverlayStack::of(this);
  if (sirenShowing_ || closed_ || !stack) co_return;
  QPointer<ExamWebView> self(this);
  sirenShowing_ = true;
  auto* overlay = new AlarmOverlay(headline, message, alarmText, services_.audio,
                                   timings_.alarmTick, timings_.alarmFlash);
  co_await stack->showOverlay(overlay);
  if (!self) co_return;
  sirenShowing_ = false;
  if (closed_) co_return;
  _start(services_.security.enableLockdown());
}

void ExamWebView::didChangeAppLifecycleState(LifecycleState state) {
  if (closed_ || exiting_) return;
  if (state == LifecycleState::Paused) {
    ++violationCount_;
    _start(services_.audio.triggerLoudAlarm(
        QStringLiteral("Peringatan! Dilarang keluar dari layar ujian!")));
  } else if (state == LifecycleState::Resumed) {
    _start(services_.security.enableLockdown());
  }
}

QCoro::Task<> ExamWebView::_runDeviceCheck() {
  if (closed_ || exiting_) co_return;
  QPointer<ExamWebView> self(this);
  SecurityChannel& security = services_.security;
  const bool multiWindow = co_await security.isMultiWindowActive();  // not in the if: g++ 12
  if (multiWindow) {
    if (self && !closed_)
      _start(_triggerFatalViolationSiren(
          QStringLiteral("DILARANG MEMBUKA LAYAR GANDA (SPLIT-SCREEN / FLOATING APP)"),
          QStringLiteral("PELANGGARAN MULTISCREEN"),
          QStringLiteral("Peringatan! Dilarang membuka layar ganda saat ujian!")));
    co_return;
  }
  if (!self || closed_) co_return;
  const bool bluetooth = co_await security.isBluetoothEnabled();  // not in the if: g++ 12
  if (bluetooth) {
    if (!self || closed_) co_return;
    if (hooks_.showWarning)
      co_await hooks_.showWarning(
          kBluetoothDisabled,
          QStringLiteral("Aplikasi mendeteksi Bluetooth aktif saat ujian sedang "
                         "berlangsung! Harap matikan Bluetooth segera."),
          QStringLiteral("BLUETOOTH AKTIF!!"));
  }
  if (!self || closed_) co_return;
  const bool headset = co_await security.isHeadsetConnected();  // not in the if: g++ 12
  if (headset) {
    if (!self || closed_) co_return;
    if (hooks_.showWarning)
      co_await hooks_.showWarning(
          kHeadsetOff,
          QStringLiteral("Aplikasi mendeteksi Headset aktif saat ujian sedang "
                         "berlangsung! Harap putuskan headset segera."),
          QStringLiteral("HEADSET AKTIF!!"));
  }
}

void ExamWebView::_watchWindow() {
  QWidget* w = window();
  if (!w || w == watchedWindow_) return;
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
  watchedWindow_ = w;
  w->installEventFilter(this);
}

bool ExamWebView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && !closed_) {
    LifecycleState next = lifecycle_;
    switch (event->type()) {
      case QEvent::Hide:
        next = LifecycleState::Paused;
        break;
      case QEvent::Show:
        next = watchedWindow_->isMinimized() ? LifecycleState::Paused : LifecycleState::Resumed;
        break;
      case QEvent::WindowStateChange:
        next = watchedWindow_->isMinimized() ? LifecycleState::Paused : LifecycleState::Resumed;
        break;
      default:
        break;
    }
    _onLifecycleChange(next);
  }
  return ui::Page::eventFilter(watched, event);
}

// The screen's own window and the host's reports may both tell of one change: it counts once.
void ExamWebView::_onLifecycleChange(LifecycleState next) {
  if (next == lifecycle_) return;
  lifecycle_ = next;
  didChangeAppLifecycleState(next);
}

void ExamWebView::_followHostLifecycle() {
  if (!services_.lifecycle) return;
  connect(services_.lifecycle, &AppLifecycle::changed, this, [this](AppLifecycle::State s) {
    if (!closed_)
      _onLifecycleChange(s == AppLifecycle::State::Paused ? LifecycleState::Paused
                                                          : LifecycleState::Resumed);
  });
}

void ExamWebView::showEvent(QShowEvent* event) {
  ui::Page::showEvent(event);
  _watchWindow();
}

void ExamWebView::_emptyClipboard() {
  QClipboard* c = QGuiApplication::clipboard();
  if (!c) return;
  c->setText(QString());
  // X11's PRIMARY selection holds whatever was last selected, for a middle-click paste.
  if (c->supportsSelection()) c->setText(QString(), QClipboard::Selection);
}

}  // namespace orv
