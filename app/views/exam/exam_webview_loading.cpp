#include "app/views/exam/exam_webview.h"

#include <QCoroFuture>
#include <QStackedLayout>

#include "app/core/platform/clock.h"
#include "app/core/platform/startup_marks.h"
#include "app/core/platform/web_engine.h"
#include "app/core/services/activity_logger.h"
#include "app/core/services/environment_monitor.h"
#include "app/core/services/error_log.h"
#include "app/core/services/exit_guard.h"
#include "app/core/services/google_account.h"
#include "app/core/services/navigation_policy.h"
#include "app/core/services/request_guard.h"
#include "app/core/services/request_hash.h"
#include "app/core/services/security_channel.h"
#include "app/core/services/session_marker.h"
#include "app/core/services/web_engine_warm_up.h"
#include "app/core/services/webview_runtime_service.h"
#include "app/views/exam/display_wake_lock.h"
#include "app/views/exam/exam_webview_internal.h"
#include "app/views/page_guard.h"
#include "app/views/ui/theme.h"

// Opening the exam page, the navigation rules applied to it, and its loads and reloads.

namespace orv {

void ExamWebView::_open() {
  // The own window's notifications start when the window is known (showEvent).
  _followHostLifecycle();
  services_.activity.log(QStringLiteral("EXAM_START"),
                         QStringLiteral("Layar ujian dibuka: ") + session_.title(),
                         QStringLiteral("URL: ") + session_.examUrl());
  _updateClock();
  clockTimer_.start(timings_.clockTick);
  _start(_updateBattery());
  batteryTimer_.start(timings_.batteryTick);
  _start(_prepareExamWebViewEnvironment());
  _start(services_.security.enableLockdown());
  _writeActiveSessionMarker();
  // Before anything can be typed into the screen: the no-code exits close with a coded exam.
  services_.exitGuard.setCodedExamOpen(session_.requiresExitCode());
  wakeLock_->acquire(QStringLiteral("Ujian sedang berlangsung"));
  QPointer<ExamWebView> self(this);
  services_.security.setSecurityEventHandler([self](const QString& method, const ValueMap& args) {
    if (self) self->_handleNativeSecurityEvent(method, args);
  });
  _emptyClipboard();
  clipboardTimer_.start(timings_.clipboardTick);
  deviceCheckTimer_.start(timings_.deviceCheckTick);
  if (services_.environment) {
    environmentWatch_ = new EnvironmentWatch(
        *services_.environment,
        [this](const QString& type, const QString& message) {
          _handleNativeSecurityEvent(QStringLiteral("onSecurityViolation"),
                                     {{Value("type"), Value(type.toStdString())},
                                      {Value("message"), Value(message.toStdString())}});
        },
        timings_.environmentCheckTick, this);
  }
}

void ExamWebView::_close() {
  if (closed_) return;
  closed_ = true;
  exiting_ = true;
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
  watchedWindow_.clear();
  services_.security.setSecurityEventHandler({});
  services_.exitGuard.setCodedExamOpen(false);
  pageGuard_->closeDialogs();
  _stopTimers();
  overloadTimer_.stop();
  wakeLock_->release();
  if (services_.requests) services_.requests->setSessionHosts({});
}

void ExamWebView::_stopTimers() {
  delete environmentWatch_;
  environmentWatch_ = nullptr;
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
  markerWrite_ =
      writeSessionMarkerInBackground(services_.paths, session_.code(), services_.clock.nowMs());
  _start([](QFuture<bool> writing, QString path, ErrorLog& errors) -> QCoro::Task<> {
    const bool written = co_await writing;
    if (!written)
      co_await errors.logError(QStringLiteral("Gagal menulis penanda sesi ujian ") + path,
                               QString::fromLatin1(kMachineFolderErrorType));
  }(markerWrite_, sessionMarkerPath(services_.paths), services_.errors));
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
  settings.everyFrameScript = frameGuardScript_;
  // The warm-up's page already has a renderer: the exam loads without waiting for a new one.
  if (services_.warmUp) webView_ = services_.warmUp->takePage();
  if (webView_ && webView_->environment() == env)
    webView_->applySettings(settings);
  else
    webView_ = std::make_unique<WebView>(*env, settings);
  WebView* view = webView_.get();
  // The first page's first answer shows the view. Connected before the handlers below, so a
  // failed first load is handled with the view already in place.
  connect(view, &WebView::historyChanged, this, &ExamWebView::_showFirstPage);
  connect(view, &WebView::loadStopped, this, &ExamWebView::_showFirstPage);
  connect(view, &WebView::loadError, this, &ExamWebView::_showFirstPage);
  connect(view, &WebView::httpError, this, &ExamWebView::_showFirstPage);
  pageGuard_->watch(*view);
  view->setNavigationDecider([this](const NavigationRequest& r) { return _decideNavigation(r); });
  view->setNewWindowHandler([this](const QUrl& url) { _onNewWindow(url); });
  const RequestHashPolicy hashes(services_.config.signingKey, QUrl(session_.examUrl()),
                                 services_.config.serverHost);
  view->setRequestHeaders([hashes](const QUrl& url) {
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    if (std::optional<QByteArray> value = hashes.headerFor(url))
      headers.emplace_back(kRequestHashHeader, *value);
    return headers;
  });
  connect(view, &WebView::loadStarted, this, [this] { _setOverloaded(false); });
  connect(view, &WebView::loadProgress, this, [this](int p) {
    loadProgress_ = p / 100.0;
    _rebuildBody();
  });
  connect(view, &WebView::loadStopped, this,
          [this](const QUrl& url) { _start(_onLoadStopped(url)); });
  connect(view, &WebView::historyChanged, this, [this] { _start(_refreshCanGoBack()); });
  connect(view, &WebView::loadError, this, &ExamWebView::_onLoadError);
  connect(view, &WebView::httpError, this, &ExamWebView::_onHttpError);
  body_->addWidget(view->widget());
  if (services_.requests) services_.requests->setSessionHosts(session_.allowedDomains());
  StartupMarks::fromEnvironment().mark("exam_page_load");
  view->load(QUrl(session_.examUrl()));
  firstPageTimer_.start(timings_.firstPageWait);
}

// Until the first page commits, the engine's navigation steps run on this thread: showing and
// drawing the view meanwhile would hold them up, and there is nothing in it to see yet.
void ExamWebView::_showFirstPage() {
  if (firstPageShown_ || !webView_) return;
  firstPageShown_ = true;
  firstPageTimer_.stop();
  _rebuildBody();
  emit firstPageShown();
}

// ---- navigation ----

bool ExamWebView::_decideNavigation(const NavigationRequest& request) {
  const NavigationDecision d = decideNavigation(
      request.url, NavigationScreen::Exam,
      request.isMainFrame ? NavigationTarget::MainFrame : NavigationTarget::SubFrame,
      session_.allowedDomains(), NavigationLists::fromConfig(services_.config));
  if (d.allowed) return true;
  if (services_.requests)
    services_.requests->noteRefusedNavigation(NavigationScreen::Exam, request.url, d);
  if (request.isMainFrame) _showRefusedLinkNotice(request.url);
  return false;
}

void ExamWebView::_showRefusedLinkNotice(const QUrl& url) {
  if (auto* stack = ui::OverlayStack::of(this))
    stack->showNotice(QStringLiteral("Akses keluar ke ") + refusedTargetName(url) +
                          QStringLiteral(" diblokir selama ujian!"),
                      ui::color(ui::colors::kDarkRed), std::chrono::seconds(2));
}

void ExamWebView::_onNewWindow(const QUrl& url) {
  if (url.isEmpty() || !webView_) return;
  const NavigationDecision d =
      decideNavigation(url, NavigationScreen::Exam, NavigationTarget::NewWindow,
                       session_.allowedDomains(), NavigationLists::fromConfig(services_.config));
  if (d.allowed) {
    webView_->load(url);
    return;
  }
  if (services_.requests) services_.requests->noteRefusedNavigation(NavigationScreen::Exam, url, d);
  // A refused host is ignored silently; another scheme is a way out, and is told.
  if (d.rule == NavigationRule::RefusedScheme) _showRefusedLinkNotice(url);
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
  if (services_.google) {
    auto refresh = [](GoogleAccount& g, QPointer<WebView> page) -> QCoro::Task<> {
      co_await g.refreshAuthState(page.data());
    };
    _start(refresh(*services_.google, QPointer<WebView>(webView_.get())));
  }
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

}  // namespace orv
