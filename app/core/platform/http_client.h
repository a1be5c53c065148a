// The HTTP client every service uses: base URL, default headers, connect and receive
// time-outs, JSON replies decoded. A status outside 200-299 is a failure that carries the
// reply. Failures are values, never exceptions.
#pragma once

#include <qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

class QIODevice;
class QNetworkAccessManager;

namespace orv {

using Json = nlohmann::ordered_json;
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;
  QByteArray contentType;  // as sent, e.g. "application/json; charset=utf-8"
  QByteArray body;
  // The decoded body when the content type is JSON and the body parses; otherwise empty.
  std::optional<Json> json;

  QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when absent
};

enum class HttpFailureKind {
  ConnectTimeout,
  ReceiveTimeout,
  ConnectionError,
  BadResponse,
  Cancelled,
  TooLarge
};

// Stable text forms ("connectionTimeout", "receiveTimeout", "connectionError",
// "badResponse", "cancel", "tooLarge"), used in log extras.
QString httpFailureKindText(HttpFailureKind kind);

struct HttpFailure {
  HttpFailureKind kind = HttpFailureKind::ConnectionError;
  QString message;                       // the transport's own description; may be empty
  std::optional<HttpResponse> response;  // present for BadResponse (status outside 200-299)
  // "<kind text>: <message>", or the status line for a bad response; for the log.
  QString text() const;
  // A short Indonesian description for a status line a student sees; the detail stays in
  // text().
  QString userText() const;
};

// Either a response (status 200-299) or a failure.
class HttpResult {
 public:
  HttpResult(HttpResponse r) : response_(std::move(r)) {}
  HttpResult(HttpFailure f) : failure_(std::move(f)) {}
  bool ok() const { return response_.has_value(); }
  const HttpResponse& response() const { return *response_; }
  const HttpFailure& failure() const { return *failure_; }
  // The reply, whether it succeeded or came back with a rejected status.
  const HttpResponse* anyResponse() const;

 private:
  std::optional<HttpResponse> response_;
  std::optional<HttpFailure> failure_;
};

struct HttpRequest {
  QByteArray method = "GET";  // GET, POST, HEAD, ...
  QString url;                // absolute, or a path joined to the base URL
  HttpHeaders headers;        // on top of the client's default headers
  QByteArray body;
  // Per-request overrides of the client's time-outs.
  std::optional<std::chrono::milliseconds> connectTimeout;
  std::optional<std::chrono::milliseconds> receiveTimeout;
  // The longest the whole request may take, however steadily data arrives; none: no limit.
  std::optional<std::chrono::milliseconds> deadline;
  // The most body bytes accepted (kept in memory or written to the sink); a longer answer,
  // or one announcing a longer Content-Length, ends as TooLarge. None: the client's cap.
  std::optional<qint64> maxBodyBytes;
  // Large downloads: the body is written to this device as it arrives (the response's body
  // stays empty) and each piece is reported; total is -1 while unknown. A failed write
  // ends the request as a ConnectionError.
  QIODevice* bodySink = nullptr;
  std::function<void(qint64 received, qint64 total)> onProgress;
};

// The client's body cap when neither its options nor the request name another.
inline constexpr qint64 kHttpDefaultMaxBodyBytes = 4 * 1024 * 1024;

class HttpClient {
 public:
  struct Options {
    QUrl baseUrl;  // may be empty: then every request URL must be absolute
    HttpHeaders defaultHeaders;
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds receiveTimeout{10000};
    // Every body is read whole unless it goes to a sink, so none is unbounded by default.
    qint64 maxBodyBytes = kHttpDefaultMaxBodyBytes;
    // What the requests are made for: once it is gone, no answer from sendFromWorker() reaches
    // the code awaiting it. None: every answer does.
    QPointer<const QObject> owner;
  };

  explicit HttpClient(Options options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const Options& options() const { return options_; }

  QCoro::Task<HttpResult> send(HttpRequest request);
  // The same request sent by a client of its own on a thread of its own, with this client's
  // options. The network layer asks the thread that made a request for each piece of its
  // body, so a body sent from here waits while this thread draws; from there it goes out at
  // once. Not for a request with a body sink or a progress callback (those are sent from
  // here), and cancelAll() does not reach it: its time-outs end it.
  QCoro::Task<HttpResult> sendFromWorker(HttpRequest request);
  QCoro::Task<HttpResult> get(QString url, HttpHeaders headers = {});
  // POSTs `body` serialised, with Content-Type application/json.
  QCoro::Task<HttpResult> postJson(QString url, Json body, HttpHeaders headers = {});
  // Ends every request under way with Cancelled.
  void cancelAll();

 private:
  Options options_;
  std::unique_ptr<QNetworkAccessManager> network_;
};

}  // namespace orv
