// Which addresses the pages may open and load: the one decision behind every navigation and
// new-window request of the exam screen and the Google login screen, behind every request
// their profile's interceptor sees, and behind `orvctl allowed`.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace orv {

struct AppConfig;

// A host (or sub-host) and a path prefix: "docs.google.com/document". A path segment "*"
// stands for any one segment ("docs.google.com/a/*/document").
struct HostPathRule {
  QString host;
  QStringList segments;
  QString text;  // as written in the list, for messages

  static HostPathRule parse(const QString& row);
};

// A host shape, for hosts whose first label is made per user: "n-*-script.googleusercontent.com"
// is every host (and its sub-hosts) with a label of "n-", one or more letters, digits and
// hyphens, and "-script", right before ".googleusercontent.com".
struct HostPattern {
  QString prefix;  // of the label
  QString suffix;  // of the label
  QString domain;  // what follows the label
  QString text;    // as written in the list

  static HostPattern parse(const QString& row);
  bool matches(const QString& host) const;
};

// The fixed lists, lower case.
struct NavigationLists {
  QStringList blockHosts;            // host or sub-host refused
  QList<HostPattern> blockPatterns;  // host shapes refused
  QList<HostPathRule> blockPaths;    // host or sub-host with a path prefix refused
  QStringList formsHosts;            // Forms pages here open only as a respondent's
  QStringList searchExactHosts;      // search pages refused on exactly these hosts
  QStringList searchContained;       // ... and on any host containing one of these
  QStringList allowHosts;            // the exam page: host or sub-host allowed
  QStringList loginHosts;            // the Google login screen: host or sub-host allowed

  static NavigationLists fromConfig(const AppConfig& config);
};

// Which screen asks. The login screen applies the exam page's block lists and scheme rule
// first, then its own sign-in hosts.
enum class NavigationScreen { Exam, Login };

// What is being opened. A new window is loaded by the screen itself (the engine's own checks
// on data: and other top-level navigations do not apply), so only web pages qualify.
enum class NavigationTarget { MainFrame, SubFrame, NewWindow, SubResource };

// Which requests of the pages the interceptor refuses: those the block lists and the scheme
// rule refuse, or, for schools whose exams load only from known hosts, everything the
// screen's allow list would not open either.
enum class SubresourcePolicy { BlockList, AllowList };

enum class NavigationRule {
  NoUrl,          // refused
  RefusedScheme,  // mailto:, file:, view-source:, qrc:, ms-settings:, ... — refused
  OpenScheme,     // about:blank, data:, blob: (where the engine allows them) — allowed
  BlockList,      // refused
  SearchPage,     // a search host's /search, /url or ?q= — refused
  FormsEditor,    // a Forms page other than a respondent's (the editor, one's forms) — refused
  AllowList,      // allowed
  SessionList,    // allowed by an entry of the session's allowed hosts
  NotBlocked,     // a sub-resource the block lists do not name — allowed
  NotListed,      // refused
};

struct NavigationDecision {
  bool allowed = false;
  NavigationRule rule = NavigationRule::NoUrl;
  QString entry;  // the list entry (or scheme) that decided
};

// First matching rule wins, in the order of NavigationRule. `sessionHosts` are taken as the
// session gave them; each is trimmed and lower-cased here. A session entry allows the host
// it names and its sub-hosts; an entry that is an IP address only that address.
NavigationDecision decideNavigation(const QUrl& url, NavigationScreen screen,
                                    NavigationTarget target, const QStringList& sessionHosts,
                                    const NavigationLists& lists);

// A request the profile's interceptor sees (any resource type, the main frame's too).
NavigationDecision decideRequest(const QUrl& url, SubresourcePolicy policy,
                                 const QStringList& sessionHosts, const NavigationLists& lists);

// The exam page's main-frame decision.
inline NavigationDecision isDomainAllowed(const QUrl& url, const QStringList& sessionHosts,
                                          const NavigationLists& lists) {
  return decideNavigation(url, NavigationScreen::Exam, NavigationTarget::MainFrame, sessionHosts,
                          lists);
}

// "block list", "session list", ... for console output.
QString navigationRuleName(NavigationRule rule);
// "block list: docs.google.com/document", as orvctl and the activity log show a decision.
QString navigationDecisionText(const NavigationDecision& decision);

}  // namespace orv
