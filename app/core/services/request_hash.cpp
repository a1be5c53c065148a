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
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
  if (!hosts_.contains(url.host().toLower())) return std::nullopt;
  return requestHash(key_, url);
}

}  // namespace orv
