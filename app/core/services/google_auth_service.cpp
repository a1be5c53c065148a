#include "app/core/services/google_auth_service.h"

#include <QPointer>
#include <QUrl>

#include "app/core/platform/clock.h"
#include "app/core/platform/web_engine.h"
#include "app/core/services/activity_logger.h"
#include "app/core/services/webview_runtime_service.h"

namespace orv {

namespace {

const QStringList kSessionCookieNames{"SID", "__Secure-1PSID", "__Secure-3PSID", "SAPISID", "LSID"};

}  // namespace

QString googleEmailScript() {
  return QStringLiteral(R"JS((function(){try{
var pick=function(a){var e=document.querySelector('['+a+']');return e?(e.getAttribute(a)||''):'';};
var v=pick('data-email');if(!v)v=pick('data-identifier');
if(v.indexOf('@')>=0)return v.trim();
var h=(location.hostname||'').toLowerCase();
if(h.indexOf('%1')<0&&h.indexOf('%2')<0&&h.indexOf('%3')<0)return '';
var re=/[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}/;
var labels=document.querySelectorAll('[aria-label*="@"]');
for(var i=0;i<labels.length;i++){var m=(labels[i].getAttribute('aria-label')||'').match(re);
if(m){var l=m[0].toLowerCase();if(l.indexOf('support')<0&&l.indexOf('noreply')<0)return m[0].trim();}}
var b=document.querySelector('header,[role="banner"]');
if(b&&b.innerText){var n=b.innerText.match(re);if(n)return n[0].trim();}
return '';}catch(e){return '';}})())JS")
      .arg(kGoogleAccountsHost, kGoogleMyAccountHost, kGoogleDocsHost);
}

std::optional<QString> acceptGoogleEmail(const QVariant& scriptResult) {
  if (scriptResult.typeId() != QMetaType::QString) return std::nullopt;
  const QString text = scriptResult.toString().remove(u'"').trimmed();
  if (!text.contains(u'@') || !text.contains(u'.')) return std::nullopt;
  return text.toLower();
}

GoogleAuthService::GoogleAuthService(WebViewRuntimeService& runtime, ActivityLogger& activity,
                                     const Clock& clock, QObject* parent)
    : GoogleAccount(parent), runtime_(runtime), activity_(activity), clock_(clock) {}

QCoro::Task<WebCookieStore*> GoogleAuthService::_getCookieManager() {
  auto initialising = runtime_.ensureInitialized();
  WebEnvironment* environment = co_await initialising;
  co_return environment && !environment->isClosed() ? &environment->cookieStore() : nullptr;
}

bool GoogleAuthService::_hasGoogleSessionCookies(const WebCookieStore& cookies) {
  for (const char* host : {kGoogleAccountsHost, kGoogleDocsHost}) {
    const QUrl site(QStringLiteral("https://") + host + QStringLiteral("/"));
    for (const WebCookie& c : cookies.cookiesFor(site))
      if (!c.value.isEmpty() && kSessionCookieNames.contains(QString::fromLatin1(c.name)))
        return true;
  }
  return false;
}

QCoro::Task<std::optional<QString>> GoogleAuthService::_extractEmailFromController(
    WebView* controller) {
  if (!controller || !controller->hasPage()) co_return std::nullopt;
  auto running = controller->runJavaScript(googleEmailScript());
  const QVariant result = co_await running;
  co_return acceptGoogleEmail(result);
}

GoogleAccountStatus GoogleAuthService::status() const { return status_; }

void GoogleAuthService::_publish(GoogleAccountStatus status) {
  status_ = std::move(status);
  emit statusChanged(status_);
}

QCoro::Task<GoogleAccountStatus> GoogleAuthService::refreshAuthState(WebView* controller) {
  QPointer<WebView> page(controller);
  auto getting = _getCookieManager();
  WebCookieStore* cookies = co_await getting;
  if (!cookies)
    co_return GoogleAccountStatus(status_);  // a copy: QCoro moves from an lvalue it is given
  if (!_hasGoogleSessionCookies(*cookies)) {
    email_.reset();
    _publish({false, std::nullopt, clock_.nowLocal()});
    co_return GoogleAccountStatus(status_);  // a copy: QCoro moves from an lvalue it is given
  }
  // Awaited outside any nested block: g++ 12 mishandles coroutine locals there.
  auto reading = _extractEmailFromController(page.data());
  const std::optional<QString> email = co_await reading;
  if (email && !email->isEmpty()) email_ = *email;
  _publish({true, email_, clock_.nowLocal()});
  co_return GoogleAccountStatus(status_);  // a copy: QCoro moves from an lvalue it is given
}

QCoro::Task<bool> GoogleAuthService::logoutAndClearSession(WebView* controller) {
  QPointer<WebView> page(controller);
  if (page && page->hasPage()) {
    auto clearing = page->runJavaScript(
        QStringLiteral("try{localStorage.clear();sessionStorage.clear();}catch(e){}"));
    co_await clearing;
  }
  // Qt 6.4 has no call that clears every site's storage of a profile: the profile's storage
  // folders go at the next start, before the engine opens them.
  runtime_.requestSiteStorageWipe();
  auto getting = _getCookieManager();
  WebCookieStore* cookies = co_await getting;
  bool deleted = true;
  if (cookies) {
    auto deleting = cookies->deleteAllCookies();
    deleted = co_await deleting;
  }
  if (!deleted) {
    // Judged from what the engine's store still holds, not from what was asked of it.
    const bool signedIn = cookies && _hasGoogleSessionCookies(*cookies);
    if (!signedIn) email_.reset();
    _publish({signedIn, signedIn ? email_ : std::nullopt, clock_.nowLocal()});
    auto logging = activity_.log(QStringLiteral("GOOGLE_LOGOUT_FAILED"),
                                 QStringLiteral("Cookie Google tidak terhapus tepat waktu"));
    co_await logging;
    co_return false;
  }
  email_.reset();
  _publish({false, std::nullopt, clock_.nowLocal()});
  auto logging = activity_.log(QStringLiteral("GOOGLE_LOGOUT"),
                               QStringLiteral("Sesi & cookie Google dibersihkan"));
  co_await logging;
  co_return true;
}

}  // namespace orv
