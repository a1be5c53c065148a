#include "app/core/services/request_guard.h"

#include "app/core/platform/request_interceptor.h"
#include "app/core/services/activity_logger.h"

namespace orv {

namespace {

// An address as the log shows it: no query, fragment or user info (they may carry what the
// student typed, or a token).
QString loggedAddress(const QUrl& url) {
  return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

bool isPowerOfTen(int n) {
  while (n >= 10 && n % 10 == 0) n /= 10;
  return n == 1;
}

}  // namespace

QString refusalReasonText(const NavigationDecision& d) {
  QString reason;
  switch (d.rule) {
    case NavigationRule::RefusedScheme:
      reason = QStringLiteral("skema alamat tidak diizinkan");
      break;
    case NavigationRule::BlockList:
      reason = QStringLiteral("daftar blokir");
      break;
    case NavigationRule::SearchPage:
      reason = QStringLiteral("halaman pencarian");
      break;
    case NavigationRule::FormsEditor:
      reason = QStringLiteral("editor formulir, bukan halaman pengisian");
      break;
    case NavigationRule::NoUrl:
      reason = QStringLiteral("tanpa alamat");
      break;
    default:
      reason = QStringLiteral("di luar daftar situs ujian");
      break;
  }
  if (!d.entry.isEmpty()) reason += QStringLiteral(" (") + d.entry + u')';
  return reason;
}

QString refusedTargetName(const QUrl& url) {
  const QString host = url.host().toLower();
  if (!host.isEmpty()) return host;
  if (!url.scheme().isEmpty()) return url.scheme().toLower() + u':';
  return QStringLiteral("halaman luar");
}

RefusalLog::RefusalLog(ActivityLogger& activity, QString category)
    : activity_(activity), category_(std::move(category)) {}

void RefusalLog::record(const QString& key, const QString& subject, const QString& reason,
                        std::optional<QString> details) {
  const int n = ++counts_[key];
  if (n == 1) {
    activity_.log(category_, subject + QStringLiteral(" diblokir: ") + reason, std::move(details));
  } else if (isPowerOfTen(n)) {
    activity_.log(category_,
                  subject + QStringLiteral(" diblokir ") + QString::number(n) +
                      QStringLiteral(" kali: ") + reason,
                  std::move(details));
  }
}

WebRequestGuard::WebRequestGuard(const AppConfig& config, ActivityLogger& activity)
    : lists_(NavigationLists::fromConfig(config)),
      policy_(config.subresourceAllowList ? SubresourcePolicy::AllowList
                                          : SubresourcePolicy::BlockList),
      requests_(activity, QStringLiteral("REQUEST_BLOCKED")),
      navigations_(activity, QStringLiteral("NAVIGATION_BLOCKED")) {}

NavigationDecision WebRequestGuard::decide(const QUrl& url) const {
  return decideRequest(url, policy_, sessionHosts_, lists_);
}

bool WebRequestGuard::allows(const WebRequest& request) {
  const NavigationDecision d = decide(request.url);
  if (d.allowed) return true;
  const QString target = refusedTargetName(request.url);
  requests_.record(target, QStringLiteral("Permintaan halaman ke ") + target, refusalReasonText(d),
                   request.resourceType + u' ' + loggedAddress(request.url));
  return false;
}

void WebRequestGuard::noteRefusedNavigation(NavigationScreen screen, const QUrl& url,
                                            const NavigationDecision& decision) {
  const QString target = refusedTargetName(url);
  const QString subject = screen == NavigationScreen::Login
                              ? QStringLiteral("Navigasi layar Login Google ke ") + target
                              : QStringLiteral("Navigasi halaman ujian ke ") + target;
  navigations_.record(target, subject, refusalReasonText(decision), loggedAddress(url));
}

WebRuntimeEngine WebRequestGuard::guarding(WebRuntimeEngine inner) {
  auto create = std::move(inner.createEnvironment);
  inner.createEnvironment = [this, create](const WebEnvironmentOptions& o, QString* error) {
    std::unique_ptr<WebEnvironment> env = create(o, error);
    if (env) env->setRequestFilter([this](const WebRequest& r) { return allows(r); });
    return env;
  };
  return inner;
}

}  // namespace orv
