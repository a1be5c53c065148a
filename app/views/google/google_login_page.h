// The full-screen page on which a student signs in to a Google account before an exam, in the
// shared browser environment so that the exam page sees the sign-in. Navigation stays on
// sign-in sites; without a web runtime it offers the automatic install.
#pragma once

#include <qcorotask.h>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

#include "app/core/services/navigation_policy.h"
#include "app/views/ui/overlay_stack.h"

class QLabel;
class QProgressBar;
class QStackedLayout;

namespace orv {

struct AppConfig;
class ErrorLog;
class GoogleAccount;
class RuntimeInstaller;
class WebRequestGuard;
class ActivityLogger;
class PageGuard;
class WebView;
class WebViewRuntimeService;

namespace exam {
class InstallCard;
}
namespace ui {
class MaterialButton;
}

struct GoogleLoginServices {
  const AppConfig& config;
  WebViewRuntimeService& runtime;
  RuntimeInstaller& installer;
  GoogleAccount& google;
  ErrorLog& errors;
  WebRequestGuard* requests = nullptr;  // the pages' request policy; refusals are logged there
  ActivityLogger* activity = nullptr;   // refused file choices; none: not logged
};

struct GoogleLoginHooks {
  // "Lapor Kendala" of the missing-runtime card: the problem report dialog.
  std::function<QCoro::Task<>()> openProblemReport;
};

// https://accounts.google.com/ServiceLogin?hl=id&continue=https%3A%2F%2Fmyaccount.google.com%2F
QUrl googleLoginStartUrl();

inline constexpr char kGoogleLoginUserAgent[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/126.0.0.0 Safari/537.36";

class GoogleLoginPage : public ui::Page {
  Q_OBJECT
 public:
  GoogleLoginPage(GoogleLoginServices services, GoogleLoginHooks hooks, QWidget* parent = nullptr);
  ~GoogleLoginPage() override;

  // Opens the page over the screen of `screen` and answers, once it has closed and the status
  // was refreshed, whether a Google account is signed in. With `switchAccount` the current
  // sign-in is cleared first.
  static QCoro::Task<bool> open(QPointer<QWidget> screen, GoogleLoginServices services,
                                GoogleLoginHooks hooks, bool switchAccount = false);

  // State, for the screen's tests.
  bool isRuntimeReady() const { return runtimeReady_; }
  bool isRuntimeMissing() const { return runtimeMissing_; }
  bool isInstalling() const { return installing_; }
  const QString& installStatus() const { return installStatus_; }
  const QString& currentHost() const { return currentHost_; }
  WebView* webView() const { return webView_.get(); }
  exam::InstallCard* installCard() const { return installCard_; }
  QLabel* subtitleLabel() const { return subtitle_; }
  QWidget* signedInBar() const { return signedInBar_; }
  QLabel* signedInHint() const { return signedInHint_; }
  ui::MaterialButton* finishButton() const { return finish_; }
  ui::MaterialButton* resetButton() const { return reset_; }

  QCoro::Task<> _prepareEnvironment();
  QCoro::Task<> _resetSessionAndReload();
  QCoro::Task<> _finishAndPop();
  QCoro::Task<> _installRuntimeFromUi();

 private:
  void _rebuild();
  void _createWebView();
  void _onPageChanged();
  void _start(QCoro::Task<> task);

  GoogleLoginServices services_;
  GoogleLoginHooks hooks_;
  NavigationLists lists_;  // the exam page's block lists first, then the sign-in hosts
  std::unique_ptr<WebView> webView_;
  PageGuard* pageGuard_ = nullptr;
  double loadProgress_ = 0;
  bool runtimeReady_ = false;
  bool runtimeMissing_ = false;
  bool installing_ = false;
  bool finishing_ = false;
  QString installStatus_;
  QString currentHost_;

  QLabel* subtitle_ = nullptr;
  ui::MaterialButton* finish_ = nullptr;
  ui::MaterialButton* reset_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QStackedLayout* body_ = nullptr;
  QWidget* spinner_ = nullptr;
  exam::InstallCard* installCard_ = nullptr;
  QWidget* signedInBar_ = nullptr;
  QLabel* signedInTitle_ = nullptr;
  QLabel* signedInHint_ = nullptr;
};

}  // namespace orv
