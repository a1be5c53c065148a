// Which addresses the exam page may open: the one decision behind every navigation and
// every new-window request of the exam screen, and behind `orvctl allowed`.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace orv {

struct AppConfig;

// The fixed host lists, lower case.
struct NavigationLists {
  QStringList blockHosts;        // host or sub-host refused
  QStringList searchExactHosts;  // search pages refused on exactly these hosts
  QStringList searchContained;   // ... and on any host containing one of these
  QStringList allowHosts;        // host or sub-host allowed

  static NavigationLists fromConfig(const AppConfig& config);
};

enum class NavigationRule {
  NoUrl,        // refused
  OpenScheme,   // about:, data:, blob:, javascript: — allowed
  NoHost,       // e.g. a local file — allowed
  BlockList,    // refused
  SearchPage,   // a search host's /search, /url or ?q= — refused
  AllowList,    // allowed
  SessionList,  // allowed by an entry of the session's allowed hosts
  NotListed,    // refused
};

struct NavigationDecision {
  bool allowed = false;
  NavigationRule rule = NavigationRule::NoUrl;
  QString entry;  // the list entry that decided, when a list decided
};

// First matching rule wins, in the order of NavigationRule. `sessionHosts` are taken as the
// session gave them; each is trimmed and lower-cased here.
NavigationDecision isDomainAllowed(const QUrl& url, const QStringList& sessionHosts,
                                   const NavigationLists& lists);

// "block list", "session list", ... for console output.
QString navigationRuleName(NavigationRule rule);

}  // namespace orv
