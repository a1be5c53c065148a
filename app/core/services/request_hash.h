// X-Talvexor-Request-Hash: lets an exam server tell the exam browser from an ordinary one.
// Every request the exam page makes to the session's exam host or to the exam server's
// host carries the lowercase hex HMAC-SHA256, keyed with the request signing key, of the
// request's absolute URL without its fragment. Requests to other hosts never carry it.
// The key is inside the program, so this raises the cost of opening an exam elsewhere; it
// proves nothing.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace orv {

inline constexpr char kRequestHashHeader[] = "X-Talvexor-Request-Hash";

// The header's value for `url`.
QByteArray requestHash(const QByteArray& signingKey, const QUrl& url);

// The hosts whose requests carry the header: the exam URL's host and the exam server's.
class RequestHashPolicy {
 public:
  RequestHashPolicy(QByteArray signingKey, const QUrl& examUrl, const QString& serverHost);
  // The value for a request to `url`; nothing for another host or a scheme other than
  // http, https, ws and wss.
  std::optional<QByteArray> headerFor(const QUrl& url) const;

 private:
  QByteArray key_;
  QStringList hosts_;  // lower case
};

}  // namespace orv
