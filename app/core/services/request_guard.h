// The policy side of the pages' request interceptor: puts every request of the shared
// profile to the navigation decision (block lists and scheme rule, or in allow-list builds
// the screens' allow lists too) and writes refusals to the activity log, counted per host so
// that a page retrying in a loop does not flood it. The screens report the navigations they
// refuse here too.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

#include "app/core/services/navigation_policy.h"
#include "app/core/services/webview_runtime_service.h"

namespace orv {

class ActivityLogger;
struct WebRequest;

// Refusals of one kind per key (a host): the first goes to the log at once, later ones only
// as a count when it reaches 10, 100, 1000, ...
class RefusalLog {
 public:
  RefusalLog(ActivityLogger& activity, QString category);
  // `subject` names what was refused ("Permintaan ke chatgpt.com"); `reason` why.
  void record(const QString& key, const QString& subject, const QString& reason,
              std::optional<QString> details = {});
  int count(const QString& key) const { return counts_.value(key); }

 private:
  ActivityLogger& activity_;
  QString category_;
  QHash<QString, int> counts_;
};

class WebRequestGuard {
 public:
  WebRequestGuard(const AppConfig& config, ActivityLogger& activity);

  // The open exam's allowed hosts (allow-list builds let requests through to them); empty
  // when no exam is open.
  void setSessionHosts(QStringList hosts) { sessionHosts_ = std::move(hosts); }

  // The interceptor's filter: whether the request may go on. Refusals are logged.
  bool allows(const WebRequest& request);
  NavigationDecision decide(const QUrl& url) const;

  // A navigation `screen` refused.
  void noteRefusedNavigation(NavigationScreen screen, const QUrl& url,
                             const NavigationDecision& decision);

  // `inner`, with every environment it creates putting its requests to this guard.
  WebRuntimeEngine guarding(WebRuntimeEngine inner);

  int refusedRequests(const QString& host) const { return requests_.count(host); }
  const NavigationLists& lists() const { return lists_; }

 private:
  NavigationLists lists_;
  SubresourcePolicy policy_;
  QStringList sessionHosts_;
  RefusalLog requests_;
  RefusalLog navigations_;
};

// "daftar blokir (docs.google.com/document)", the reason the activity log gives.
QString refusalReasonText(const NavigationDecision& decision);
// The host of `url`, or its scheme for an address without one ("mailto:").
QString refusedTargetName(const QUrl& url);

}  // namespace orv
