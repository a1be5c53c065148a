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

// The pages of one form a respondent sees, after /forms/[u/N/]d/[e/]ID/. Everything else under
// /forms is the editor side: the editor, the list of one's own forms, a new form, the
// responses; from there a student with an account opens any of their forms or Drive.
bool isFormsEditorPath(const QStringList& s) {
  static const QStringList kRespondentPages{
      QStringLiteral("viewform"), QStringLiteral("formresponse"), QStringLiteral("closedform"),
      QStringLiteral("alreadyresponded"), QStringLiteral("formrestricted")};
  const auto is = [&s](qsizetype i, QStringView word) {
    return i < s.size() && s[i].compare(word, Qt::CaseInsensitive) == 0;
  };
  qsizetype i = 0;
  if ((is(0, u"a") || is(0, u"u")) && s.size() > 2) i = 2;  // /a/DOMAIN/ or /u/N/
  if (!is(i, u"forms")) return false;
  ++i;
  if (is(i, u"u")) i += 2;
  if (!is(i, u"d")) return true;
  ++i;
  if (is(i, u"e")) ++i;
  ++i;  // the form's id
  return i >= s.size() || !kRespondentPages.contains(s[i].toLower());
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

// The refusals that hold whatever allows: the block lists and the search pages, and for
// pages (not the requests a page makes) the Forms editor.
std::optional<NavigationDecision> decideBlocked(const QString& host, const QUrl& url,
                                                NavigationTarget target,
                                                const NavigationLists& lists) {
  if (const QString* e = findHostOrSubHost(host, lists.blockHosts))
    return NavigationDecision{false, NavigationRule::BlockList, *e};
  for (const HostPattern& p : lists.blockPatterns)
    if (p.matches(host)) return NavigationDecision{false, NavigationRule::BlockList, p.text};
  if (const HostPathRule* r = findBlockedPath(host, url, lists.blockPaths))
    return NavigationDecision{false, NavigationRule::BlockList, r->text};
  // Search engines live on hosts the allow list covers (Google's own domain), so their
  // search and redirect pages are refused before the allow list is asked.
  if (QString e; isSearchHost(host, lists, e) && isSearchRequest(url))
    return NavigationDecision{false, NavigationRule::SearchPage, e};
  // The form's own scripts fetch from paths of their own, so only pages are held to the
  // respondent's.
  if (target != NavigationTarget::SubResource)
    if (const QString* e = findHostOrSubHost(host, lists.formsHosts);
        e && isFormsEditorPath(pathSegments(url.path())))
      return NavigationDecision{false, NavigationRule::FormsEditor, *e + QStringLiteral("/forms")};
  return std::nullopt;
}

}  // namespace

HostPathRule HostPathRule::parse(const QString& row) {
  const QString text = row.trimmed().toLower();
  const qsizetype slash = text.indexOf(u'/');
  if (slash < 0) return {text, {}, text};
  return {text.left(slash), pathSegments(text.mid(slash)), text};
}

HostPattern HostPattern::parse(const QString& row) {
  const QString text = row.trimmed().toLower();
  const qsizetype dot = text.indexOf(u'.');
  const QString label = text.left(dot);
  const qsizetype star = label.indexOf(u'*');
  if (dot < 0 || star < 0) return {{}, {}, {}, text};  // no shape: matches nothing
  return {label.left(star), label.mid(star + 1), text.mid(dot + 1), text};
}

bool HostPattern::matches(const QString& host) const {
  if (domain.isEmpty() || host.size() <= domain.size() || !host.endsWith(domain) ||
      host.at(host.size() - domain.size() - 1) != u'.')
    return false;
  const QStringView before = QStringView(host).left(host.size() - domain.size() - 1);
  const QStringView label = before.mid(before.lastIndexOf(u'.') + 1);
  if (label.size() <= prefix.size() + suffix.size() || !label.startsWith(prefix) ||
      !label.endsWith(suffix))
    return false;
  for (QChar c : label.mid(prefix.size(), label.size() - prefix.size() - suffix.size()))
    if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-')) return false;
  return true;
}

NavigationLists NavigationLists::fromConfig(const AppConfig& config) {
  NavigationLists l;
  l.blockHosts = lowered(config.navBlockHosts);
  for (const QString& row : config.navBlockPatterns) l.blockPatterns << HostPattern::parse(row);
  for (const QString& row : config.navBlockPaths) l.blockPaths << HostPathRule::parse(row);
  l.formsHosts = lowered(config.formsRespondentOnlyHosts);
  l.searchExactHosts = lowered(config.searchExactHosts);
  l.searchContained = lowered(config.searchContainedDomains);
  l.allowHosts = lowered(config.navAllowHosts);
  l.loginHosts = lowered(config.googleLoginHosts);
  return l;
}

NavigationDecision decideNavigation(const QUrl& url, NavigationScreen screen,
                                    NavigationTarget target, const QStringList& sessionHosts,
                                    const NavigationLists& lists) {
  if (url.isEmpty()) return {false, NavigationRule::NoUrl, {}};
  if (auto d = decideScheme(url, target)) return *d;

  const QString host = url.host().toLower();
  if (host.isEmpty()) return {false, NavigationRule::NotListed, {}};
  if (auto d = decideBlocked(host, url, target, lists)) return *d;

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
  if (auto d = decideBlocked(host, url, NavigationTarget::SubResource, lists)) return *d;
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
    case NavigationRule::FormsEditor:
      return QStringLiteral("forms editor");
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
