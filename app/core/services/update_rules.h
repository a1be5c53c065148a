// What the update accepts, judged the same way by the service and by `orvctl check-update`:
// the server's reply (bounded before it is parsed), the offer it makes against this build, and
// the setup program it names (the file rules, then the school's pinned signature).
#pragma once

#include <qcorotask.h>
#include <QByteArray>
#include <QString>
#include <optional>
#include <variant>

#include "app/core/services/update_info.h"

namespace orv {

struct AppConfig;
class SignatureVerifier;

inline constexpr qint64 kMaxUpdateReplyBytes = 64 * 1024;
// The largest setup program any download may write, whatever the reply announces.
inline constexpr qint64 kMaxSetupBytes = 512LL * 1024 * 1024;

// What the build brings to the judgement.
struct UpdatePolicy {
  int ownVersionCode = 0;
  QString publisherThumbprint;  // empty: every update is refused
  bool allowHttp = false;       // development builds only

  static UpdatePolicy fromConfig(const AppConfig& config);
};

// The rule broken ("reply-size", "reply-nesting", "reply-json", "version-code", "no-update",
// "version", "publisher", "https", a setup file rule of setupRuleName, "signature") and what
// was found, for the log and for orvctl.
struct UpdateRefusal {
  QString rule;
  QString detail;
};

// The reply's body read as UpdateInfo, or why it cannot be.
std::variant<UpdateInfo, UpdateRefusal> readUpdateReply(const QByteArray& body);

// Whether this build takes the offer. `selfInstall` false (Linux: the package manager updates
// the program) judges only the version, as nothing is downloaded.
std::optional<UpdateRefusal> offerRefusal(const UpdateInfo& info, const UpdatePolicy& policy,
                                          bool selfInstall = true);

// The download's byte cap: the announced size when there is one, never above kMaxSetupBytes.
qint64 setupDownloadCap(const UpdateInfo& info);

// Whether `path` may be started as the offered setup program.
QCoro::Task<std::optional<UpdateRefusal>> setupRefusal(QString path, UpdateInfo info,
                                                       UpdatePolicy policy,
                                                       SignatureVerifier& signatures);

// "accept", or "refuse: RULE (detail)".
QString verdictText(const std::optional<UpdateRefusal>& refusal);

}  // namespace orv
