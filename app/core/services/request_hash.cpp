#include "app/core/services/request_hash.h"

#include <QMessageAuthenticationCode>

namespace orv {

QByteArray requestHash(const QByteArray& signingKey, const QUrl& url) {
  const QByteArray message = url.adjusted(QUrl::RemoveFragment).toEncoded();
  return QMessageAuthenticationCode::hash(message, signingKey, QCryptographicHash::Sha256).toHex();
}

RequestHashPolicy::RequestHashPolicy(QByteArray signingKey, const QUrl& examUrl,
                                     const QString& serverHost)
    : key_(std::move(signingKey)) {
  for (const QString& h : {examUrl.host(), serverHost}) {
    const QString host = h.trimmed().toLower();
    if (!host.isEmpty() && !hosts_.contains(host)) hosts_ << host;
  }
}

std::optional<QByteArray> RequestHashPolicy::headerFor(const QUrl& url) const {
  static const QStringList kSchemes{QStringLiteral("http"), QStringLiteral("https"),
                                    QStringLiteral("ws"), QStringLiteral("wss")};
  if (!kSchemes.contains(url.scheme().toLower())) return std::nullopt;
  if (!hosts_.contains(url.host().toLower())) return std::nullopt;
  return requestHash(key_, url);
}

}  // namespace orv
