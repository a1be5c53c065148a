// Whether a Google sign-in lives in the shared browser environment, and whose: judged from the
// environment's cookies and, when a page is at hand, from the page. Signing out clears the
// browser storage. The status is published on every check.
#pragma once

#include <QStringList>

#include "app/core/services/google_account.h"

namespace orv {

class ActivityLogger;
class Clock;
class WebCookieStore;
class WebViewRuntimeService;

inline constexpr char kGoogleAccountsHost[] = "accounts.google.com";
inline constexpr char kGoogleMyAccountHost[] = "myaccount.google.com";
inline constexpr char kGoogleDocsHost[] = "docs.google.com";

// The page script that finds the signed-in address; its answer is text, empty when none.
QString googleEmailScript();
// The address a script answer gives: quotes removed, trimmed, lower case; none unless it has
// both "@" and ".".
std::optional<QString> acceptGoogleEmail(const QVariant& scriptResult);

class GoogleAuthService final : public GoogleAccount {
  Q_OBJECT
 public:
  GoogleAuthService(WebViewRuntimeService& runtime, ActivityLogger& activity, const Clock& clock,
                    QObject* parent = nullptr);

  GoogleAccountStatus status() const override;
  QCoro::Task<GoogleAccountStatus> refreshAuthState(WebView* controller = nullptr) override;
  QCoro::Task<bool> logoutAndClearSession(WebView* controller = nullptr) override;

 private:
  QCoro::Task<WebCookieStore*> _getCookieManager();
  static bool _hasGoogleSessionCookies(const WebCookieStore& cookies);
  static QCoro::Task<std::optional<QString>> _extractEmailFromController(WebView* controller);
  void _publish(GoogleAccountStatus status);

  WebViewRuntimeService& runtime_;
  ActivityLogger& activity_;
  const Clock& clock_;
  GoogleAccountStatus status_;
  std::optional<QString> email_;
};

}  // namespace orv
