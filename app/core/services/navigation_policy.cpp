#include "app/core/services/navigation_policy.h"

#include <QHostAddress>
#include <QUrlQuery>
#include <optional>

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

QStringList pathSegments(const QString& path) { return path.split(u'/', Qt::SkipEmptyParts); }

bool pathStartsWith(const QStringList& path, const QStringList& prefix) {
  if (path.size() < prefix.size()) return false;
  for (qsizetype i = 0; i < prefix.size(); ++i)
    if (prefix[i] != u"*" && path[i].compare(prefix[i], Qt::CaseInsensitive) != 0) return false;
  return true;
}

const HostPathRule* findBlockedPath(const QString& host, const QUrl& url,
                                    const QList<HostPathRule>& rules) {
  std::optional<QStringList> segments;  // split only once a rule's host matches
  for (const HostPathRule& r : rules) {
    if (!isHostOrSubHost(host, r.host)) continue;
    if (!segments) segments = pathSegments(url.path());
    if (pathStartsWith(*segments, r.segments)) return &r;
  }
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

bool isIpAddress(const QString& entry) {
  QString bare = entry;
  if (bare.startsWith(u'[') && bare.endsWith(u']')) bare = bare.mid(1, bare.size() - 2);
  return QHostAddress().setAddress(bare);
}

// The session's own hosts: the entry itself, or a sub-host of a host name.
std::optional<QString> findSessionEntry(const QString& host, const QStringList& sessionHosts) {
  for (const QString& raw : sessionHosts) {
    QString entry = raw.trimmed().toLower();
    if (entry.startsWith(u'[') && entry.endsWith(u']')) entry = entry.mid(1, entry.size() - 2);
    if (entry.isEmpty()) continue;
    if (host == entry) return entry;
    if (isHostOrSubHost(host, entry) && !isIpAddress(entry)) return entry;
  }
  return std::nullopt;
}

QStringList lowered(const QStringList& in) {
  QStringList out;
  out.reserve(in.size());
  for (const QString& s : in) out << s.trimmed().toLower();
  return out;
}

// The scheme rule, before any host is looked at: none when the URL goes on to the host
// rules (a web address), else the decision.
std::optional<NavigationDecision> decideScheme(const QUrl& url, NavigationTarget target) {
  const QString scheme = url.scheme().toLower();
  if (scheme == u"http" || scheme == u"https") return std::nullopt;
  if ((scheme == u"ws" || scheme == u"wss") && target == NavigationTarget::SubResource)
    return std::nullopt;
  const NavigationDecision refused{false, NavigationRule::RefusedScheme, scheme + u':'};
  // The screen would load a new window itself, past the engine's own checks: web pages only.
  if (target == NavigationTarget::NewWindow) return refused;
  if (scheme == u"about") {
    const QString page = url.path().toLower();
    if (page == u"blank" || page == u"srcdoc")
      return NavigationDecision{true, NavigationRule::OpenScheme, QStringLiteral("about:") + page};
    return refused;  // about:version and the like are the engine's own pages
  }
  // The engine itself refuses a page's top-level navigation to data: and to another
  // origin's blob:, and a javascript: address runs in the page that has it.
  if (scheme == u"data" || scheme == u"blob" || scheme == u"javascript")
    return NavigationDecision{true, NavigationRule::OpenScheme, scheme + u':'};
  return refused;
}

// The refusals that hold whatever allows: the block lists and the search pages.
std::optional<NavigationDecision> decideBlocked(const QString& host, const QUrl& url,
                                                const NavigationLists& lists) {
  if (const QString* e = findHostOrSubHost(host, lists.blockHosts))
    return NavigationDecision{false, NavigationRule::BlockList, *e};
  if (const HostPathRule* r = findBlockedPath(host, url, lists.blockPaths))
    return NavigationDecision{false, NavigationRule::BlockList, r->text};
  // Search engines live on hosts the allow list covers (Google's own domain), so their
  // search and redirect pages are refused before the allow list is asked.
  if (QString e; isSearchHost(host, lists, e) && isSearchRequest(url))
    return NavigationDecision{false, NavigationRule::SearchPage, e};
  return std::nullopt;
}

}  // namespace

HostPathRule HostPathRule::parse(const QString& row) {
  const QString text = row.trimmed().toLower();
  const qsizetype slash = text.indexOf(u'/');
  if (slash < 0) return {text, {}, text};
  return {text.left(slash), pathSegments(text.mid(slash)), text};
}

NavigationLists NavigationLists::fromConfig(const AppConfig& config) {
  NavigationLists l{lowered(config.navBlockHosts),    {},
                    lowered(config.searchExactHosts), lowered(config.searchContainedDomains),
                    lowered(config.navAllowHosts),    lowered(config.googleLoginHosts)};
  for (const QString& row : config.navBlockPaths) l.blockPaths << HostPathRule::parse(row);
  return l;
}

NavigationDecision decideNavigation(const QUrl& url, NavigationScreen screen,
                                    NavigationTarget target, const QStringList& sessionHosts,
                                    const NavigationLists& lists) {
  if (url.isEmpty()) return {false, NavigationRule::NoUrl, {}};
  if (auto d = decideScheme(url, target)) return *d;

  const QString host = url.host().toLower();
  if (host.isEmpty()) return {false, NavigationRule::NotListed, {}};
  if (auto d = decideBlocked(host, url, lists)) return *d;

  if (screen == NavigationScreen::Login) {
    // The sign-in page leads to no search of any site.
    if (isSearchRequest(url)) return {false, NavigationRule::SearchPage, host};
    if (const QString* e = findHostOrSubHost(host, lists.loginHosts))
      return {true, NavigationRule::AllowList, *e};
    return {false, NavigationRule::NotListed, {}};
  }

  if (const QString* e = findHostOrSubHost(host, lists.allowHosts))
    return {true, NavigationRule::AllowList, *e};
  if (auto e = findSessionEntry(host, sessionHosts)) return {true, NavigationRule::SessionList, *e};
  return {false, NavigationRule::NotListed, {}};
}

NavigationDecision decideRequest(const QUrl& url, SubresourcePolicy policy,
                                 const QStringList& sessionHosts, const NavigationLists& lists) {
  if (policy == SubresourcePolicy::AllowList) {
    // One profile serves both screens: a request passes where either would open it.
    const NavigationDecision exam = decideNavigation(
        url, NavigationScreen::Exam, NavigationTarget::SubResource, sessionHosts, lists);
    if (exam.allowed || exam.rule != NavigationRule::NotListed) return exam;
    const NavigationDecision login =
        decideNavigation(url, NavigationScreen::Login, NavigationTarget::SubResource, {}, lists);
    return login.allowed ? login : exam;
  }
  if (url.isEmpty()) return {false, NavigationRule::NoUrl, {}};
  if (auto d = decideScheme(url, NavigationTarget::SubResource)) return *d;
  const QString host = url.host().toLower();
  if (auto d = decideBlocked(host, url, lists)) return *d;
  return {true, NavigationRule::NotBlocked, {}};
}

QString navigationRuleName(NavigationRule rule) {
  switch (rule) {
    case NavigationRule::NoUrl:
      return QStringLiteral("no address");
    case NavigationRule::RefusedScheme:
      return QStringLiteral("refused scheme");
    case NavigationRule::OpenScheme:
      return QStringLiteral("open scheme");
    case NavigationRule::BlockList:
      return QStringLiteral("block list");
    case NavigationRule::SearchPage:
      return QStringLiteral("search page");
    case NavigationRule::AllowList:
      return QStringLiteral("allow list");
    case NavigationRule::SessionList:
      return QStringLiteral("session list");
    case NavigationRule::NotBlocked:
      return QStringLiteral("not blocked");
    case NavigationRule::NotListed:
      return QStringLiteral("not listed");
  }
  return {};
}

QString navigationDecisionText(const NavigationDecision& decision) {
  QString text = navigationRuleName(decision.rule);
  if (!decision.entry.isEmpty()) text += QStringLiteral(": ") + decision.entry;
  return text;
}

}  // namespace orv
