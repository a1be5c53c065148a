// The full-screen exam screen: top bar, the exam page in the shared web view (every
// navigation put to the allow-list, the page script after every load), the waiting page
// when the server is overloaded, the install card when no web runtime exists. It keeps the
// lockdown requested, the display awake and the clipboard empty, writes the session marker,
// receives the host's security events, and closes only through the exit dialog.
//
//   const QVariant result = co_await overlay.push(new ExamWebView(session, services, hooks));
//   // result: the closing text (QString) to show as a notice; invalid when it never closed
//   // through the exit dialog.
#pragma once

#include <qcorotask.h>
#include <QFuture>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/app_config.h"
#include "app/core/models/exam_session.h"
#include "app/core/platform/paths.h"
#include "app/core/services/unawaited_tasks.h"
#include "app/views/ui/icons.h"
#include "app/views/ui/overlay_stack.h"
#include "orv/value.h"

class QLabel;
class QGridLayout;
class QStackedLayout;

namespace orv {

class ActivityLogger;
class AppLifecycle;
class AudioService;
class Clock;
class EnvironmentMonitor;
class EnvironmentWatch;
class ErrorLog;
class ExitCodeAttempts;
class ExitGuard;
class GoogleAccount;
class PageGuard;
class ProctorLockService;
class SecurityChannel;
class WebView;
class WebRequestGuard;
class WebViewRuntimeService;
class WebEngineWarmUp;
struct LoadError;
struct HttpError;
struct NavigationRequest;

namespace exam {
class ExamTopBar;
class WaitingPage;
class InstallCard;
class DisplayWakeLock;
}  // namespace exam

// The services the screen uses; all outlive it (members of the composition root).
struct ExamScreenServices {
  const AppConfig& config;
  Clock& clock;
  AppPaths paths;  // machineDataDir holds the session marker
  SecurityChannel& security;
  ActivityLogger& activity;
  ErrorLog& errors;
  WebViewRuntimeService& runtime;
  AudioService& audio;
  ProctorLockService& proctorLock;
  ExitGuard& exitGuard;                 // told whether the open session asks for an exit code
  UnawaitedTasks& tasks;                // runs what the screen starts without waiting for it
  GoogleAccount* google = nullptr;      // none: nobody is signed in
  AppLifecycle* lifecycle = nullptr;    // the host's reports of its window; none: own window only
  WebRequestGuard* requests = nullptr;  // the pages' request policy; refusals are logged there
  EnvironmentMonitor* environment = nullptr;  // none: no watch for programs and remote sessions
  WebEngineWarmUp* warmUp = nullptr;  // its warm page becomes the exam's; none: a page of its own
};

// Screens and steps that other parts of the application provide. An empty hook means the
// piece is not available: its button still shows, its action does nothing.
struct ExamScreenHooks {
  // Installs the web runtime, reporting progress texts; answers whether it succeeded.
  std::function<QCoro::Task<bool>(std::function<void(const QString&)> onStatus)> installRuntime;
  // The problem report dialog.
  std::function<QCoro::Task<>()> openProblemReport;
  // The Google sign-in screen; answers whether an account is signed in afterwards.
  std::function<QCoro::Task<bool>(bool switchAccount)> openGoogleLogin;
  // A warning dialog with an icon, message and title (Bluetooth, headset); completes when
  // the student closes it.
  std::function<QCoro::Task<>(ui::Icon icon, QString message, QString title)> showWarning;
};

// Every period and pause of the screen. Tests shorten them; the screen's logic counts ticks.
struct ExamTimings {
  std::chrono::milliseconds clockTick{1000};
  std::chrono::milliseconds batteryTick{15000};
  std::chrono::milliseconds clipboardTick{5000};
  std::chrono::milliseconds deviceCheckTick{4000};
  // Prohibited programs and remote sessions.
  std::chrono::milliseconds environmentCheckTick{5000};
  std::chrono::milliseconds overloadTick{1000};  // the waiting page counts 8 of these
  std::chrono::milliseconds alarmTick{1000};     // the alarm screen counts 5 of these
  std::chrono::milliseconds alarmFlash{300};
  std::chrono::milliseconds confirmPause{500};  // exit dialog, after the beep
  std::chrono::milliseconds closePause{350};    // exam screen, before it closes
  // How long the web view stays out of sight while its first page has not answered.
  std::chrono::milliseconds firstPageWait{150};
};

class ExamWebView : public ui::Page {
  Q_OBJECT
 public:
  static inline const QString kFinishedText =
      QStringLiteral("Ujian telah selesai. Terima kasih atas partisipasi Anda.");
  static inline const QString kUserAgent = QStringLiteral(
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/126.0.0.0 Safari/537.36");
  static constexpr int kInitialTextZoom = 105;
  static constexpr int kOverloadCountdown = 8;

  ExamWebView(ExamSession session, ExamScreenServices services, ExamScreenHooks hooks = {},
              ExamTimings timings = {}, QWidget* parent = nullptr);
  ~ExamWebView() override;

  const ExamSession& session() const { return session_; }

  // State, for the screen's parts and for tests.
  WebView* webView() const { return webView_.get(); }
  bool isOverloaded() const { return overloaded_; }
  const std::optional<QString>& overloadDetail() const { return overloadDetail_; }
  int reloadCountdown() const { return countdown_; }
  int textZoom() const { return textZoom_; }
  const QString& currentTime() const { return currentTime_; }
  int batteryLevel() const { return batteryLevel_; }
  bool canGoBack() const { return canGoBack_; }
  bool isExiting() const { return exiting_; }
  int violationCount() const { return violationCount_; }
  bool isSirenShowing() const { return sirenShowing_; }
  bool isRuntimeReady() const { return runtimeReady_; }
  bool isRuntimeMissing() const { return runtimeMissing_; }
  bool isInstalling() const { return installing_; }
  const QString& installStatus() const { return installStatus_; }
  double loadProgress() const { return loadProgress_; }
  // Whether the screen shows what it has: false only while the first exam page is on its way
  // (firstPageShown() follows).
  bool isFirstPageShown() const { return !webView_ || firstPageShown_; }
  exam::ExamTopBar* topBar() const { return topBar_; }
  // None until the server was first overloaded.
  exam::WaitingPage* waitingPage() const { return waitingPage_; }
  // None until the web runtime was first missing.
  exam::InstallCard* installCard() const { return installCard_; }
  GoogleAccount* googleAccount() const { return services_.google; }

  // The operations behind the screen's controls and events.
  QCoro::Task<> _openProctorMenu();
  void _reloadFromTopBar();
  void _reloadNow();  // "MUAT ULANG SEKARANG"
  QCoro::Task<> _goBackInWebView();
  void _adjustTextZoom(int delta);
  void _setTextZoom();
  void _updateClock();
  QCoro::Task<> _updateBattery();
  QCoro::Task<> _installRuntimeFromExamUi();
  QCoro::Task<> _openGoogleLoginFromExam();
  QCoro::Task<> _confirmSwitchGoogleInExam();
  void _handleNativeSecurityEvent(const QString& method, const ValueMap& arguments);
  enum class LifecycleState { Resumed, Paused, Other };
  void didChangeAppLifecycleState(LifecycleState state);
  QCoro::Task<> _runDeviceCheck();

  // Starts an operation without waiting for it; its failures reach the error log.
  template <typename T>
  void _start(QCoro::Task<T> task) {
    services_.tasks.start(std::move(task));
  }

 signals:
  void stateChanged();  // any shown state changed; the parts rebuild
  void firstPageShown();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void _open();
  void _close();
  QCoro::Task<> _prepareExamWebViewEnvironment();
  void _writeActiveSessionMarker();
  void _createWebView();
  void _showFirstPage();
  void _rebuildBody();
  void _makeWaitingPage();
  void _makeInstallCard();
  void _startOverloadAutoReloadTimer();
  void _onOverloadTick();
  void _setOverloaded(bool on, std::optional<QString> detail = std::nullopt);
  bool _decideNavigation(const NavigationRequest& request);
  void _showRefusedLinkNotice(const QUrl& url);
  void _onNewWindow(const QUrl& url);
  void _onLoadError(const LoadError& error);
  void _onHttpError(const HttpError& error);
  QCoro::Task<> _onLoadStopped(QUrl url);
  QCoro::Task<> _refreshCanGoBack();
  QCoro::Task<> _injectReadabilityAndSecurityScript();
  QCoro::Task<> _triggerFatalViolationSiren(QString message, QString headline, QString alarmText);
  QCoro::Task<> _clearWindowsExamSessionAndCookies(bool clearGoogle);
  void _emptyClipboard();
  void _watchWindow();
  void _onLifecycleChange(LifecycleState next);
  void _followHostLifecycle();
  void _stopTimers();

  ExamSession session_;
  ExamScreenServices services_;
  ExamScreenHooks hooks_;
  ExamTimings timings_;

  std::unique_ptr<WebView> webView_;
  bool firstPageShown_ = false;
  QTimer firstPageTimer_;
  double loadProgress_ = 0.0;
  bool overloaded_ = false;
  std::optional<QString> overloadDetail_;
  int countdown_ = kOverloadCountdown;
  bool canGoBack_ = false;
  int textZoom_ = kInitialTextZoom;
  QString currentTime_;
  int batteryLevel_ = 100;
  bool sirenShowing_ = false;
  bool exiting_ = false;
  bool closed_ = false;
  int violationCount_ = 0;
  bool runtimeReady_ = false;
  bool runtimeMissing_ = false;
  bool installing_ = false;
  QString installStatus_;
  bool dialogOpen_ = false;
  // The sitting's wrong exit codes; each exit dialog shares it.
  std::shared_ptr<ExitCodeAttempts> exitAttempts_;
  QString pageScript_;
  QString frameGuardScript_;
  PageGuard* pageGuard_ = nullptr;

  QTimer clockTimer_;
  QTimer batteryTimer_;
  QTimer clipboardTimer_;
  QTimer deviceCheckTimer_;
  QTimer overloadTimer_;
  EnvironmentWatch* environmentWatch_ = nullptr;  // a child; ends with the timers

  exam::ExamTopBar* topBar_ = nullptr;
  QWidget* progressLine_ = nullptr;
  QStackedLayout* body_ = nullptr;
  QWidget* spinner_ = nullptr;
  exam::WaitingPage* waitingPage_ = nullptr;
  QGridLayout* bodyGrid_ = nullptr;
  QFuture<bool> markerWrite_;  // the active-session marker's write; a removal waits for it  // the
                               // page area, where the waiting page goes over the body
  exam::InstallCard* installCard_ = nullptr;
  std::unique_ptr<exam::DisplayWakeLock> wakeLock_;
  QPointer<QWidget> watchedWindow_;
  LifecycleState lifecycle_ = LifecycleState::Resumed;
};

}  // namespace orv
