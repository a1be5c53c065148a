#include "app/core/services/navigation_policy.h"

#include <QUrlQuery>

#include "app/core/app_config.h"

namespace orv {

namespace {

// Equal to `entry` or a sub-host of it.
bool isHostOrSubHost(const QString& host, const QString& entry) {
  if (host.size() == entry.size()) return host == entry;
  return host.size() > entry.size() && host.endsWith(entry) &&
         host.at(host.size() - entry.size() - 1) == u'.';
}

const QString* findHostOrSubHost(const QString& host, const QStringList& entries) {
  for (const QString& e : entries)
    if (isHostOrSubHost(host, e)) return &e;
  return nullptr;
}

bool isSearchHost(const QString& host, const NavigationLists& lists, QString& entry) {
  for (const QString& e : lists.searchExactHosts)
    if (host == e) return entry = e, true;
  for (const QString& e : lists.searchContained)
    if (host.contains(e)) return entry = e, true;
  return false;
}

bool isSearchRequest(const QUrl& url) {
  const QString path = url.path();
  if (path.startsWith(u"/search") || path.startsWith(u"/url")) return true;
  return url.hasQuery() && QUrlQuery(url).hasQueryItem(QStringLiteral("q"));
}

QStringList lowered(const QStringList& in) {
  QStringList out;
  out.reserve(in.size());
  for (const QString& s : in) out << s.trimmed().toLower();
  return out;
}

}  // namespace

NavigationLists NavigationLists::fromConfig(const AppConfig& config) {
  return {lowered(config.navBlockHosts), lowered(config.searchExactHosts),
          lowered(config.searchContainedDomains), lowered(config.navAllowHosts)};
}

NavigationDecision isDomainAllowed(const QUrl& url, const QStringList& sessionHosts,
                                   const NavigationLists& lists) {
  if (url.isEmpty()) return {false, NavigationRule::NoUrl, {}};

  const QString scheme = url.scheme().toLower();
  if (scheme == u"about" || scheme == u"data" || scheme == u"blob" || scheme == u"javascript")
    return {true, NavigationRule::OpenScheme, scheme};

  const QString host = url.host().toLower();
  if (host.isEmpty()) return {true, NavigationRule::NoHost, {}};

  if (const QString* e = findHostOrSubHost(host, lists.blockHosts))
    return {false, NavigationRule::BlockList, *e};

  // Search engines live on hosts the allow list covers (Google's own domain), so their
  // search and redirect pages are refused before the allow list is asked.
  if (QString e; isSearchHost(host, lists, e) && isSearchRequest(url))
    return {false, NavigationRule::SearchPage, e};

  if (const QString* e = findHostOrSubHost(host, lists.allowHosts))
    return {true, NavigationRule::AllowList, *e};

  // A piece-of-text match on purpose: session entries are host names, and a host that
  // merely contains one passes too.
  for (const QString& raw : sessionHosts) {
    const QString entry = raw.trimmed().toLower();
    if (!entry.isEmpty() && host.contains(entry)) return {true, NavigationRule::SessionList, entry};
  }
  return {false, NavigationRule::NotListed, {}};
}

QString navigationRuleName(NavigationRule rule) {
  switch (rule) {
    case NavigationRule::NoUrl:
      return QStringLiteral("no address");
    case NavigationRule::OpenScheme:
      return QStringLiteral("open scheme");
    case NavigationRule::NoHost:
      return QStringLiteral("no host");
    case NavigationRule::BlockList:
      return QStringLiteral("block list");
    case NavigationRule::SearchPage:
      return QStringLiteral("search page");
    case NavigationRule::AllowList:
      return QStringLiteral("allow list");
    case NavigationRule::SessionList:
      return QStringLiteral("session list");
    case NavigationRule::NotListed:
      return QStringLiteral("not listed");
  }
  return {};
}

}  // namespace orv
