#include "app/views/exam_webview.h"

#include <qcorotimer.h>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWindow>

#include "app/core/platform/clock.h"
#include "app/core/platform/web_engine.h"
#include "app/core/services/activity_logger.h"
#include "app/core/services/audio_service.h"
#include "app/core/services/error_log.h"
#include "app/core/services/google_account.h"
#include "app/core/services/navigation_policy.h"
#include "app/core/services/proctor_lock_service.h"
#include "app/core/services/security_channel.h"
#include "app/core/services/session_marker.h"
#include "app/core/services/webview_runtime_service.h"
#include "app/views/alarm_overlay.h"
#include "app/views/exam/display_wake_lock.h"
#include "app/views/exam/exam_top_bar.h"
#include "app/views/exam/install_card.h"
#include "app/views/ui/spinner.h"
#include "app/views/exam/waiting_page.h"
#include "app/views/proctor_dialog.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/dialog_frame.h"
#include "app/views/ui/theme.h"

namespace orv {

namespace {

constexpr auto kBluetoothDisabled = static_cast<ui::Icon>(0xe1a9);
constexpr auto kHeadsetOff = static_cast<ui::Icon>(0xe33a);

QString loadPageScript() {
  QFile f(QStringLiteral(":/assets/web/page_script.js"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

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

// The thin amber line under the top bar that shows the page's load progress.
class ProgressLine : public QWidget {
 public:
  explicit ProgressLine(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(3); }
  void setProgress(double p) {
    progress_ = p;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ui::color(ui::colors::kNavy));
    p.fillRect(QRectF(0, 0, width() * progress_, height()), ui::color(ui::colors::kAmber));
  }

 private:
  double progress_ = 0.0;
};

// Starts a task without waiting for it.
void start(QCoro::Task<> task) { Q_UNUSED(task); }

}  // namespace

ExamWebView::ExamWebView(ExamSession session, ExamScreenServices services, ExamScreenHooks hooks,
                         ExamTimings timings, QWidget* parent)
    : ui::Page(parent),
      session_(std::move(session)),
      services_(services),
      hooks_(std::move(hooks)),
      timings_(timings),
      wakeLock_(std::make_unique<exam::DisplayWakeLock>()) {
  setFocusPolicy(Qt::StrongFocus);
  pageScript_ = loadPageScript();

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  topBar_ = new exam::ExamTopBar(*this);
  column->addWidget(topBar_);
  progressLine_ = new ProgressLine;
  column->addWidget(progressLine_);

  auto* bodyArea = new QWidget;
  auto* grid = new QGridLayout(bodyArea);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* bodyHost = new QWidget;
  body_ = new QStackedLayout(bodyHost);
  auto* spinnerPage = new QWidget;
  auto* spinnerRow = new QVBoxLayout(spinnerPage);
  spinnerRow->addWidget(new ui::Spinner(40, ui::color(ui::colors::kNavy)), 0, Qt::AlignCenter);
  spinner_ = spinnerPage;
  body_->addWidget(spinner_);
  installCard_ = new exam::InstallCard;
  body_->addWidget(installCard_);
  grid->addWidget(bodyHost, 0, 0);
  waitingPage_ = new exam::WaitingPage;
  grid->addWidget(waitingPage_, 0, 0);
  waitingPage_->hide();
  column->addWidget(bodyArea, 1);

  connect(waitingPage_, &exam::WaitingPage::exitRequested, this, [this] { _openProctorMenu(); });
  connect(waitingPage_, &exam::WaitingPage::reloadRequested, this, &ExamWebView::_reloadNow);
  connect(waitingPage_, &exam::WaitingPage::reportRequested, this, [this] {
    if (hooks_.openProblemReport) start(hooks_.openProblemReport());
  });
  connect(installCard_, &exam::InstallCard::installRequested, this,
          [this] { _installRuntimeFromExamUi(); });
  connect(installCard_, &exam::InstallCard::reportRequested, this, [this] {
    if (hooks_.openProblemReport) start(hooks_.openProblemReport());
  });

  for (QTimer* t :
       {&clockTimer_, &batteryTimer_, &clipboardTimer_, &deviceCheckTimer_, &overloadTimer_})
    t->setParent(this);
  connect(&clockTimer_, &QTimer::timeout, this, &ExamWebView::_updateClock);
  connect(&batteryTimer_, &QTimer::timeout, this, [this] { _updateBattery(); });
  connect(&clipboardTimer_, &QTimer::timeout, this, &ExamWebView::_emptyClipboard);
  connect(&deviceCheckTimer_, &QTimer::timeout, this, [this] { _runDeviceCheck(); });
  connect(&overloadTimer_, &QTimer::timeout, this, &ExamWebView::_onOverloadTick);

  _open();
}

ExamWebView::~ExamWebView() {
  _close();
  // Pages go before anything they could call back into.
  webView_.reset();
}

void ExamWebView::_open() {
  // Lifecycle notifications start when the window is known (showEvent).
  services_.activity.log(QStringLiteral("EXAM_START"),
                         QStringLiteral("Layar ujian dibuka: ") + session_.title(),
                         QStringLiteral("URL: ") + session_.examUrl());
  _updateClock();
  clockTimer_.start(timings_.clockTick);
  _updateBattery();
  batteryTimer_.start(timings_.batteryTick);
  _prepareExamWebViewEnvironment();
  start(
      [](SecurityChannel& s) -> QCoro::Task<> { co_await s.enableLockdown(); }(services_.security));
  _writeActiveSessionMarker();
  wakeLock_->acquire(QStringLiteral("Ujian sedang berlangsung"));
  QPointer<ExamWebView> self(this);
  services_.security.setSecurityEventHandler([self](const QString& method, const ValueMap& args) {
    if (self) self->_handleNativeSecurityEvent(method, args);
  });
  _emptyClipboard();
  clipboardTimer_.start(timings_.clipboardTick);
  deviceCheckTimer_.start(timings_.deviceCheckTick);
}

void ExamWebView::_close() {
  if (closed_) return;
  closed_ = true;
  exiting_ = true;
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
  watchedWindow_.clear();
  services_.security.setSecurityEventHandler({});
  _stopTimers();
  overloadTimer_.stop();
  wakeLock_->release();
}

void ExamWebView::_stopTimers() {
  deviceCheckTimer_.stop();
  clipboardTimer_.stop();
  clockTimer_.stop();
  batteryTimer_.stop();
}

QCoro::Task<> ExamWebView::_prepareExamWebViewEnvironment() {
  QPointer<ExamWebView> self(this);
  WebViewRuntimeService& runtime = services_.runtime;
  ErrorLog& errors = services_.errors;
  const QString examUrl = session_.examUrl();
  WebEnvironment* env = co_await runtime.ensureInitialized();
  const bool ready = env != nullptr;
  if (!ready) {
    errors.logError(QStringLiteral("WebView2 Runtime tidak ditemukan saat membuka lembar ujian."),
                    QStringLiteral("WEBVIEW2_MISSING"), std::nullopt,
                    nlohmann::ordered_json{{"examUrl", examUrl.toStdString()}});
  }
  if (!self || self->closed_) co_return;
  runtimeReady_ = ready;
  runtimeMissing_ = !ready;
  _rebuildBody();
}

void ExamWebView::_writeActiveSessionMarker() {
  writeSessionMarker(services_.paths, session_.code(), services_.clock.nowMs());
}

void ExamWebView::_createWebView() {
  if (webView_) return;
  WebEnvironment* env = services_.runtime.environment();
  if (!env) return;
  WebViewSettings settings;
  settings.contextMenuEnabled = false;
  settings.textZoomPercent = textZoom_;
  settings.mixedContentAllowed = true;
  settings.scriptsCanOpenWindows = true;
  settings.userAgent = kUserAgent;
  webView_ = std::make_unique<WebView>(*env, settings);
  WebView* view = webView_.get();
  view->setNavigationDecider([this](const NavigationRequest& r) { return _decideNavigation(r); });
  view->setNewWindowHandler([this](const QUrl& url) { _onNewWindow(url); });
  connect(view, &WebView::loadStarted, this, [this] { _setOverloaded(false); });
  connect(view, &WebView::loadProgress, this, [this](int p) {
    loadProgress_ = p / 100.0;
    _rebuildBody();
  });
  connect(view, &WebView::loadStopped, this, [this](const QUrl& url) { _onLoadStopped(url); });
  connect(view, &WebView::historyChanged, this, [this] { _refreshCanGoBack(); });
  connect(view, &WebView::loadError, this, &ExamWebView::_onLoadError);
  connect(view, &WebView::httpError, this, &ExamWebView::_onHttpError);
  body_->addWidget(view->widget());
  view->load(QUrl(session_.examUrl()));
}

void ExamWebView::_rebuildBody() {
  if (runtimeMissing_) {
    body_->setCurrentWidget(installCard_);
  } else if (runtimeReady_) {
    _createWebView();
    if (webView_ && webView_->widget()) body_->setCurrentWidget(webView_->widget());
  } else {
    body_->setCurrentWidget(spinner_);
  }
  installCard_->setState(installing_, installStatus_);
  waitingPage_->setVisible(overloaded_);
  if (overloaded_) waitingPage_->raise();
  waitingPage_->setState(overloadDetail_, countdown_);
  static_cast<ProgressLine*>(progressLine_)->setProgress(loadProgress_);
  progressLine_->setVisible(loadProgress_ < 1.0);
  emit stateChanged();
}

void ExamWebView::_setOverloaded(bool on, std::optional<QString> detail) {
  overloaded_ = on;
  if (on) overloadDetail_ = std::move(detail);
  _rebuildBody();
}

// ---- navigation ----

bool ExamWebView::_decideNavigation(const NavigationRequest& request) {
  const NavigationLists lists = NavigationLists::fromConfig(services_.config);
  if (isDomainAllowed(request.url, session_.allowedDomains(), lists).allowed) return true;
  if (request.isMainFrame) {
    const QString host =
        request.url.isEmpty() ? QStringLiteral("halaman luar") : request.url.host();
    if (auto* stack = ui::OverlayStack::of(this))
      stack->showNotice(
          QStringLiteral("Akses keluar ke ") + host + QStringLiteral(" diblokir selama ujian!"),
          ui::color(ui::colors::kDarkRed), std::chrono::seconds(2));
  }
  return false;
}

void ExamWebView::_onNewWindow(const QUrl& url) {
  if (url.isEmpty() || !webView_) return;
  const NavigationLists lists = NavigationLists::fromConfig(services_.config);
  if (isDomainAllowed(url, session_.allowedDomains(), lists).allowed) webView_->load(url);
}

// ---- loads ----

void ExamWebView::_onLoadError(const LoadError& error) {
  if (!error.isMainFrame || closed_) return;
  _setOverloaded(true, error.description);
  _startOverloadAutoReloadTimer();
  nlohmann::ordered_json extra{{"url", error.url.toString().toStdString()},
                               {"type", error.type.toStdString()}};
  services_.errors.logError(QStringLiteral("Kendala memuat lembar ujian: ") + error.description +
                                QStringLiteral(" (URL: ") + error.url.toString() + ')',
                            QStringLiteral("WEBVIEW_LOAD_ERROR"), std::nullopt, std::move(extra));
}

void ExamWebView::_onHttpError(const HttpError& error) {
  if (!error.isMainFrame || closed_) return;
  const int s = error.status;
  if (s != 429 && s != 502 && s != 503 && s != 504) return;
  _setOverloaded(
      true, QStringLiteral("Server sedang padat (HTTP %1). Menunggu giliran otomatis...").arg(s));
  _startOverloadAutoReloadTimer();
}

void ExamWebView::_startOverloadAutoReloadTimer() {
  overloadTimer_.stop();
  countdown_ = kOverloadCountdown;
  _rebuildBody();
  overloadTimer_.start(timings_.overloadTick);
}

void ExamWebView::_onOverloadTick() {
  if (closed_ || !overloaded_) {
    overloadTimer_.stop();
    return;
  }
  if (countdown_ > 1) {
    --countdown_;
    _rebuildBody();
    return;
  }
  overloadTimer_.stop();
  _setOverloaded(false);
  if (webView_) webView_->reload();
}

void ExamWebView::_reloadNow() {
  overloadTimer_.stop();
  _setOverloaded(false);
  if (webView_) webView_->reload();
}

void ExamWebView::_reloadFromTopBar() {
  _setOverloaded(false);
  if (webView_) webView_->reload();
}

QCoro::Task<> ExamWebView::_onLoadStopped(QUrl url) {
  QPointer<ExamWebView> self(this);
  loadProgress_ = 1.0;
  _rebuildBody();
  if (services_.google)
    start([](GoogleAccount& g) -> QCoro::Task<> {
      co_await g.refreshAuthState();
    }(*services_.google));
  co_await _refreshCanGoBack();
  if (!self || closed_) co_return;
  co_await _injectReadabilityAndSecurityScript();
  if (!self || closed_) co_return;
  services_.activity.log(QStringLiteral("WEB_LOADED"), QStringLiteral("Halaman selesai dimuat"),
                         url.isEmpty() ? std::nullopt : std::optional<QString>(url.toString()));
}

QCoro::Task<> ExamWebView::_refreshCanGoBack() {
  if (!webView_) co_return;
  const bool can = webView_->canGoBack();
  if (closed_ || can == canGoBack_) co_return;
  canGoBack_ = can;
  emit stateChanged();
}

QCoro::Task<> ExamWebView::_injectReadabilityAndSecurityScript() {
  if (!webView_ || pageScript_.isEmpty()) co_return;
  // A failure (page gone, script error) leaves the exam as it is.
  co_await webView_->runJavaScript(pageScript_);
}

// ---- top bar ----

QCoro::Task<> ExamWebView::_goBackInWebView() {
  if (!webView_) co_return;
  QPointer<ExamWebView> self(this);
  if (!webView_->canGoBack()) co_return;
  webView_->goBack();
  co_await _refreshCanGoBack();
}

void ExamWebView::_adjustTextZoom(int delta) {
  const int next = exam::adjustedTextZoom(textZoom_, delta);
  if (next == textZoom_) return;
  textZoom_ = next;
  emit stateChanged();
  if (webView_) webView_->setTextZoom(textZoom_);
}

void ExamWebView::_setTextZoom() {
  textZoom_ = exam::kResetTextZoom;
  emit stateChanged();
  if (webView_) webView_->setTextZoom(textZoom_);
}

void ExamWebView::_updateClock() {
  currentTime_ = exam::clockText(services_.clock.nowLocal().time());
  if (!closed_) emit stateChanged();
}

QCoro::Task<> ExamWebView::_updateBattery() {
  QPointer<ExamWebView> self(this);
  const int level = co_await services_.security.getBatteryLevel();
  if (!self || closed_) co_return;
  batteryLevel_ = level;
  emit stateChanged();
}

QCoro::Task<> ExamWebView::_openGoogleLoginFromExam() {
  if (!hooks_.openGoogleLogin) co_return;
  QPointer<ExamWebView> self(this);
  const bool signedIn = co_await hooks_.openGoogleLogin(false);
  if (!self || closed_ || !signedIn) co_return;
  _setOverloaded(false);
  if (webView_) webView_->reload();
}

QCoro::Task<> ExamWebView::_confirmSwitchGoogleInExam() {
  auto* stack = ui::OverlayStack::of(this);
  if (!stack) co_return;
  QPointer<ExamWebView> self(this);
  auto* dialog = new ui::DialogFrame;
  dialog->setTitle(QStringLiteral("Ganti Akun / Logout Google?"), ui::Icon::AccountCircle,
                   ui::color(ui::colors::kRed));
  dialog->addMessage(QStringLiteral(
      "Sesi akun Google saat ini akan dihapus dan halaman login Google akan dibuka. Pastikan "
      "jawaban yang sudah diisi tidak hilang sebelum melanjutkan."));
  dialog->addButton(new ui::TextButton(QStringLiteral("Batal")), QVariant(false));
  dialog->addButton(
      new ui::FilledButton(QStringLiteral("Ganti Akun"), std::nullopt, ui::color(ui::colors::kRed)),
      QVariant(true));
  const QVariant answer = co_await stack->showDialog(dialog, /*dismissOnScrimTap=*/true);
  if (!self || closed_ || !answer.isValid() || !answer.toBool()) co_return;
  if (!hooks_.openGoogleLogin) co_return;
  const bool signedIn = co_await hooks_.openGoogleLogin(true);
  if (!self || closed_) co_return;
  if (signedIn) _setOverloaded(false);
  if (webView_) webView_->reload();
}

// ---- runtime install ----

QCoro::Task<> ExamWebView::_installRuntimeFromExamUi() {
  if (installing_) co_return;
  QPointer<ExamWebView> self(this);
  installing_ = true;
  installStatus_ = QStringLiteral("Menyiapkan pemasangan mesin WebView2...");
  _rebuildBody();
  bool ok = false;
  if (hooks_.installRuntime) {
    ok = co_await hooks_.installRuntime([self](const QString& status) {
      if (!self || self->closed_) return;
      self->installStatus_ = status;
      self->_rebuildBody();
    });
  }
  if (!self || closed_) co_return;
  installing_ = false;
  runtimeReady_ = ok;
  runtimeMissing_ = !ok;
  if (!ok) {
    QString base = services_.config.serverBaseUrl.toString();
    while (base.endsWith('/')) base.chop(1);
    installStatus_ = QStringLiteral("Gagal memasang WebView2 secara otomatis. Jalankan irm ") +
                     base + QStringLiteral("/win | iex");
  }
  _rebuildBody();
}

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
    _triggerFatalViolationSiren(
        QStringLiteral("TERDETEKSI MENEKAN TOMBOL POWER LEBIH DARI BATAS WAJAR"),
        QStringLiteral("PERCOBAAN RESTART PAKSA"),
        QStringLiteral("Peringatan! Percobaan restart paksa!"));
  } else if (method == QLatin1String("onSecurityViolation")) {
    const QString type = argument(arguments, "type").value_or(QStringLiteral("VIOLATION"));
    const QString message =
        argument(arguments, "message").value_or(QStringLiteral("Pelanggaran keamanan ujian"));
    ++violationCount_;
    services_.errors.logError(
        message + QStringLiteral(" (Pelanggaran ke-") + QString::number(violationCount_) + ')',
        type);
    const bool multi = type == QLatin1String("MULTI_WINDOW");
    _triggerFatalViolationSiren(message.toUpper(),
                                multi ? QStringLiteral("PELANGGARAN MULTISCREEN")
                                      : QStringLiteral("PERCOBAAN KELUAR PAKSA"),
                                multi ? QStringLiteral("Peringatan! Dilarang membuka layar ganda!")
                                      : QStringLiteral("Peringatan! Percobaan keluar paksa!"));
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
  start(
      [](SecurityChannel& s) -> QCoro::Task<> { co_await s.enableLockdown(); }(services_.security));
}

void ExamWebView::didChangeAppLifecycleState(LifecycleState state) {
  if (closed_ || exiting_) return;
  if (state == LifecycleState::Paused) {
    ++violationCount_;
    start([](AudioService& a) -> QCoro::Task<> {
      co_await a.triggerLoudAlarm(QStringLiteral("Peringatan! Dilarang keluar dari layar ujian!"));
    }(services_.audio));
  } else if (state == LifecycleState::Resumed) {
    start([](SecurityChannel& s) -> QCoro::Task<> {
      co_await s.enableLockdown();
    }(services_.security));
  }
}

QCoro::Task<> ExamWebView::_runDeviceCheck() {
  if (closed_ || exiting_) co_return;
  QPointer<ExamWebView> self(this);
  SecurityChannel& security = services_.security;
  const bool multiWindow = co_await security.isMultiWindowActive();  // not in the if: g++ 12
  if (multiWindow) {
    if (self && !closed_)
      _triggerFatalViolationSiren(
          QStringLiteral("DILARANG MEMBUKA LAYAR GANDA (SPLIT-SCREEN / FLOATING APP)"),
          QStringLiteral("PELANGGARAN MULTISCREEN"),
          QStringLiteral("Peringatan! Dilarang membuka layar ganda saat ujian!"));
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
    if (next != lifecycle_) {
      lifecycle_ = next;
      didChangeAppLifecycleState(next);
    }
  }
  return ui::Page::eventFilter(watched, event);
}

void ExamWebView::showEvent(QShowEvent* event) {
  ui::Page::showEvent(event);
  _watchWindow();
}

void ExamWebView::keyPressEvent(QKeyEvent* event) {
  // The toolkit's back action opens the exit dialog instead of leaving.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
    event->accept();
    _openProctorMenu();
    return;
  }
  ui::Page::keyPressEvent(event);
}

void ExamWebView::_emptyClipboard() {
  if (QClipboard* c = QGuiApplication::clipboard()) c->setText(QString());
}

// ---- exit ----

QCoro::Task<> ExamWebView::_openProctorMenu() {
  auto* stack = ui::OverlayStack::of(this);
  if (!stack || dialogOpen_ || closed_) co_return;
  QPointer<ExamWebView> self(this);
  ActivityLogger& activity = services_.activity;
  activity.log(QStringLiteral("PROCTOR_DIALOG"), QStringLiteral("Dialog keluar ujian dibuka"));
  std::optional<QString> email;
  if (services_.google) email = services_.google->status().email;
  auto* dialog = new ProctorDialog(session_, services_.proctorLock, services_.audio, activity,
                                   email, timings_.confirmPause);
  dialogOpen_ = true;
  const std::optional<ProctorDialogResult> result = co_await ProctorDialog::show(*stack, dialog);
  if (!self || closed_ || !result) {
    activity.log(QStringLiteral("PROCTOR_DIALOG"),
                 QStringLiteral("Dialog keluar ujian ditutup tanpa aksi"));
    if (self) dialogOpen_ = false;
    co_return;
  }
  dialogOpen_ = false;
  if (result->action != ProctorAction::exitCleanly) co_return;

  exiting_ = true;
  activity.log(QStringLiteral("PROCTOR_EXIT"), QStringLiteral("Keluar dari ujian (clearGoogle=") +
                                                   boolText(result->clearGoogle) + ')');
  _stopTimers();
  co_await _clearWindowsExamSessionAndCookies(result->clearGoogle);
  if (!self || closed_) co_return;
  co_await QCoro::sleepFor(timings_.closePause);
  if (!self || closed_) co_return;
  _close();
  finish(kFinishedText);
}

QCoro::Task<> ExamWebView::_clearWindowsExamSessionAndCookies(bool clearGoogle) {
  QPointer<ExamWebView> self(this);
  const AppPaths paths = services_.paths;
  if (GoogleAccount* google = services_.google) {
    if (clearGoogle) {
      // The page's own storage (answer drafts included) goes with the account.
      if (webView_)
        co_await webView_->runJavaScript(
            QStringLiteral("try{localStorage.clear();sessionStorage.clear();}catch(e){}"));
      co_await google->logoutAndClearSession();
    } else {
      co_await google->refreshAuthState();
    }
  }
  removeSessionMarker(paths);
}

}  // namespace orv
