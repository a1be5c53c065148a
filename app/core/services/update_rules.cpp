#include "app/core/services/update_rules.h"

#include <QUrl>

#include "app/core/app_config.h"
#include "app/core/json_nesting.h"
#include "app/core/platform/signature_verifier.h"

namespace orv {

UpdatePolicy UpdatePolicy::fromConfig(const AppConfig& config) {
  return {config.versionCode, config.updatePublisherThumbprint, config.updateAllowHttp};
}

std::variant<UpdateInfo, UpdateRefusal> readUpdateReply(const QByteArray& body) {
  if (body.size() > kMaxUpdateReplyBytes)
    return UpdateRefusal{
        QStringLiteral("reply-size"),
        QStringLiteral("%1 bytes, at most %2").arg(body.size()).arg(kMaxUpdateReplyBytes)};
  if (!jsonTextNestingWithin(body))
    return UpdateRefusal{QStringLiteral("reply-nesting"),
                         QStringLiteral("nested deeper than %1 levels").arg(kMaxJsonNesting)};
  const Json parsed = Json::parse(body.constData(), body.constData() + body.size(), nullptr,
                                  /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object())
    return UpdateRefusal{QStringLiteral("reply-json"), QStringLiteral("not a JSON object")};
  auto info = parseUpdateInfo(parsed);
  if (QString* error = std::get_if<QString>(&info))
    return UpdateRefusal{QStringLiteral("version-code"), *error};
  return std::get<UpdateInfo>(std::move(info));
}

std::optional<UpdateRefusal> offerRefusal(const UpdateInfo& info, const UpdatePolicy& policy,
                                          bool selfInstall) {
  if (!info.hasUpdate)
    return UpdateRefusal{QStringLiteral("no-update"), QStringLiteral("has_update is not true")};
  if (info.latestVersionCode <= policy.ownVersionCode)
    return UpdateRefusal{QStringLiteral("version"), QStringLiteral("offered %1, this build is %2")
                                                        .arg(info.latestVersionCode)
                                                        .arg(policy.ownVersionCode)};
  if (!selfInstall) return std::nullopt;
  if (normalisedThumbprint(policy.publisherThumbprint).isEmpty())
    return UpdateRefusal{QStringLiteral("publisher"),
                         QStringLiteral("no publisher thumbprint in this build")};
  const QUrl url(info.downloadUrl, QUrl::StrictMode);
  const bool https = url.scheme() == u"https";
  const bool httpAllowed = policy.allowHttp && url.scheme() == u"http";
  if (!url.isValid() || url.host().isEmpty() || !(https || httpAllowed))
    return UpdateRefusal{QStringLiteral("https"),
                         QStringLiteral("download_url %1").arg(info.downloadUrl.left(200))};
  return std::nullopt;
}

qint64 setupDownloadCap(const UpdateInfo& info) {
  const qint64 announced = info.fileBytes.value_or(0);
  return announced > 0 ? std::min(announced, kMaxSetupBytes) : kMaxSetupBytes;
}

QCoro::Task<std::optional<UpdateRefusal>> setupRefusal(QString path, UpdateInfo info,
                                                       UpdatePolicy policy,
                                                       SignatureVerifier& signatures) {
  if (const auto problem = setupFileProblem(path, info.sha256))
    co_return UpdateRefusal{setupRuleName(problem->rule), problem->detail};
  const SignatureCheck check = co_await signatures.verify(path);
  if (const auto refused = pinnedPublisherRefusal(check, policy.publisherThumbprint))
    co_return UpdateRefusal{QStringLiteral("signature"), *refused};
  co_return std::nullopt;
}

QString verdictText(const std::optional<UpdateRefusal>& refusal) {
  if (!refusal) return QStringLiteral("accept");
  return QStringLiteral("refuse: %1 (%2)").arg(refusal->rule, refusal->detail);
}

}  // namespace orv
