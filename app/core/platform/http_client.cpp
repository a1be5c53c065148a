#include "app/core/platform/http_client.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include "app/core/json_nesting.h"
#include "app/core/platform/worker_thread.h"

namespace orv {

namespace {

// Why we aborted a reply ourselves; Qt reports all of these as OperationCanceledError.
enum class AbortReason {
  None = 0,
  ConnectTimeout,
  ReceiveTimeout,
  Cancelled,
  SinkFailed,
  Deadline,
  TooLarge
};
constexpr char kAbortReasonProperty[] = "orvAbortReason";

void abortWith(QNetworkReply* reply, AbortReason reason) {
  if (!reply || reply->isFinished()) return;
  if (reply->property(kAbortReasonProperty).toInt() == 0)
    reply->setProperty(kAbortReasonProperty, int(reason));
  reply->abort();
}

AbortReason abortReasonOf(const QNetworkReply* reply) {
  return AbortReason(reply->property(kAbortReasonProperty).toInt());
}

bool isJsonContentType(const QByteArray& contentType) {
  const QByteArray mime = contentType.split(';').first().trimmed().toLower();
  return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

QUrl resolveUrl(const QUrl& base, const QString& url) {
  const QUrl asGiven(url);
  if (!asGiven.scheme().isEmpty() || base.isEmpty()) return asGiven;
  // Joined as text so a base URL with a path keeps it ("https://h/api" + "x" -> "/api/x").
  QString joined = base.toString(QUrl::StripTrailingSlash);
  if (!url.startsWith('/')) joined += '/';
  return QUrl(joined + url);
}

// Network-layer and proxy failures (a broken connection even after a status line). Qt also
// reports HTTP statuses as errors (400 as ProtocolInvalidOperationError): those are answers.
bool isTransportError(QNetworkReply::NetworkError e) {
  const int code = int(e);
  return code >= 1 && code < 200;
}

HttpResponse responseOf(QNetworkReply* reply, int status, bool streamed) {
  HttpResponse r;
  r.status = status;
  for (const auto& pair : reply->rawHeaderPairs()) r.headers.append(pair);
  r.contentType = reply->rawHeader("Content-Type");
  if (!streamed) r.body = reply->readAll();
  // JSON nested deeper than kMaxJsonNesting is left undecoded: parsing it recurses per level.
  if (isJsonContentType(r.contentType) && jsonTextNestingWithin(r.body)) {
    Json parsed = Json::parse(r.body.constData(), r.body.constData() + r.body.size(), nullptr,
                              /*allow_exceptions=*/false);
    if (!parsed.is_discarded()) r.json = std::move(parsed);
  }
  return r;
}

}  // namespace

QByteArray HttpResponse::header(const QByteArray& name) const {
  for (const auto& [k, v] : headers)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

QString httpFailureKindText(HttpFailureKind kind) {
  switch (kind) {
    case HttpFailureKind::ConnectTimeout:
      return QStringLiteral("connectionTimeout");
    case HttpFailureKind::ReceiveTimeout:
      return QStringLiteral("receiveTimeout");
    case HttpFailureKind::ConnectionError:
      return QStringLiteral("connectionError");
    case HttpFailureKind::BadResponse:
      return QStringLiteral("badResponse");
    case HttpFailureKind::Cancelled:
      return QStringLiteral("cancel");
    case HttpFailureKind::TooLarge:
      return QStringLiteral("tooLarge");
  }
  return QStringLiteral("unknown");
}

QString HttpFailure::text() const {
  if (kind == HttpFailureKind::BadResponse) {
    if (!message.isEmpty()) return message;
    return QStringLiteral("HTTP %1").arg(response ? response->status : 0);
  }
  const QString k = httpFailureKindText(kind);
  return message.isEmpty() ? k : k + QStringLiteral(": ") + message;
}

QString HttpFailure::userText() const {
  switch (kind) {
    case HttpFailureKind::ConnectTimeout:
      return QStringLiteral("server tidak dapat dihubungi");
    case HttpFailureKind::ReceiveTimeout:
      return QStringLiteral("server tidak menjawab tepat waktu");
    case HttpFailureKind::ConnectionError:
      return QStringLiteral("koneksi ke server gagal");
    case HttpFailureKind::BadResponse:
      return QStringLiteral("server menolak permintaan (HTTP %1)")
          .arg(response ? response->status : 0);
    case HttpFailureKind::Cancelled:
      return QStringLiteral("permintaan dibatalkan");
    case HttpFailureKind::TooLarge:
      return QStringLiteral("jawaban server terlalu besar");
  }
  return QStringLiteral("kesalahan jaringan");
}

const HttpResponse* HttpResult::anyResponse() const {
  if (response_) return &*response_;
  if (failure_ && failure_->response) return &*failure_->response;
  return nullptr;
}

HttpClient::HttpClient(Options options)
    : options_(std::move(options)), network_(std::make_unique<QNetworkAccessManager>()) {
  // Time-outs are ours (connect and receive differ); Qt's transfer timeout stays off.
  network_->setTransferTimeout(0);
}

HttpClient::~HttpClient() { cancelAll(); }

void HttpClient::cancelAll() {
  for (QNetworkReply* reply : network_->findChildren<QNetworkReply*>())
    abortWith(reply, AbortReason::Cancelled);
}

namespace {

// The request on the calling thread's own client and event loop, for a worker.
HttpResult sendAndWait(HttpClient::Options options, HttpRequest request) {
  HttpClient client(std::move(options));
  QCoro::Task<std::optional<HttpResult>> sending =
      [](HttpClient& c, HttpRequest r) -> QCoro::Task<std::optional<HttpResult>> {
    co_return co_await c.send(std::move(r));
  }(client, std::move(request));
  return QCoro::waitFor(sending).value();
}

}  // namespace

QCoro::Task<HttpResult> HttpClient::sendFromWorker(HttpRequest request) {
  if (request.bodySink || request.onProgress) co_return co_await send(std::move(request));
  // Named, not a temporary inside the co_await: g++ 12 destroys such temporaries twice.
  QCoro::Task<HttpResult> sending = runOnWorker(
      [options = options_, request = std::move(request)] { return sendAndWait(options, request); },
      options_.owner.data());
  co_return co_await sending;
}

QCoro::Task<HttpResult> HttpClient::send(HttpRequest request) {
  QNetworkRequest req(resolveUrl(options_.baseUrl, request.url));
  req.setTransferTimeout(0);
  for (const auto& [k, v] : options_.defaultHeaders) req.setRawHeader(k, v);
  for (const auto& [k, v] : request.headers) req.setRawHeader(k, v);

  const auto connectTimeout = request.connectTimeout.value_or(options_.connectTimeout);
  const auto receiveTimeout = request.receiveTimeout.value_or(options_.receiveTimeout);
  const qint64 maxBody = request.maxBodyBytes.value_or(options_.maxBodyBytes);

  QPointer<QNetworkReply> reply;
  if (request.method == "GET")
    reply = network_->get(req);
  else if (request.method == "HEAD")
    reply = network_->head(req);
  else
    reply = network_->sendCustomRequest(req, request.method, request.body);

  // Connect phase: until the request is on the wire (or anything comes back).
  // Receive phase: the longest silence allowed between two pieces of the answer.
  auto* connectTimer = new QTimer(reply);
  auto* receiveTimer = new QTimer(reply);
  connectTimer->setSingleShot(true);
  receiveTimer->setSingleShot(true);
  QNetworkReply* raw = reply.data();
  QObject::connect(connectTimer, &QTimer::timeout, raw,
                   [raw] { abortWith(raw, AbortReason::ConnectTimeout); });
  QObject::connect(receiveTimer, &QTimer::timeout, raw,
                   [raw] { abortWith(raw, AbortReason::ReceiveTimeout); });
  auto connected = [connectTimer, receiveTimer, receiveTimeout] {
    connectTimer->stop();
    if (receiveTimeout.count() > 0) receiveTimer->start(receiveTimeout);
  };
  QObject::connect(raw, &QNetworkReply::requestSent, connectTimer, connected);
  QObject::connect(raw, &QNetworkReply::encrypted, connectTimer, connected);
  QObject::connect(raw, &QNetworkReply::metaDataChanged, connectTimer, connected);
  QObject::connect(raw, &QNetworkReply::readyRead, connectTimer, connected);
  QObject::connect(raw, &QNetworkReply::downloadProgress, connectTimer, connected);
  if (connectTimeout.count() > 0) connectTimer->start(connectTimeout);
  if (request.deadline) {
    auto* deadlineTimer = new QTimer(reply);
    deadlineTimer->setSingleShot(true);
    QObject::connect(deadlineTimer, &QTimer::timeout, raw,
                     [raw] { abortWith(raw, AbortReason::Deadline); });
    deadlineTimer->start(*request.deadline);
  }
  // An announced length over the cap ends the request before any of it is read. A HEAD
  // answer announces the length of a body it does not carry.
  if (request.method != "HEAD")
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, maxBody] {
      bool known = false;
      const qint64 announced = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
      if (known && announced > maxBody) abortWith(raw, AbortReason::TooLarge);
    });

  QIODevice* sink = request.bodySink;
  QString sinkError;
  qint64 written = 0;
  if (sink) {
    // Only a successful answer is written; an error page stays in the reply.
    QObject::connect(
        raw, &QNetworkReply::readyRead, raw, [raw, sink, maxBody, &sinkError, &written] {
          const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
          if (status < 200 || status > 299) {
            if (raw->bytesAvailable() > maxBody) abortWith(raw, AbortReason::TooLarge);
            return;
          }
          const QByteArray piece = raw->readAll();
          if (written + piece.size() > maxBody) {
            abortWith(raw, AbortReason::TooLarge);
            return;
          }
          if (sink->write(piece) != piece.size()) {
            sinkError = sink->errorString();
            abortWith(raw, AbortReason::SinkFailed);
            return;
          }
          written += piece.size();
        });
  } else {
    // Read whole: what has arrived so far stays in the reply's buffer, so that is what counts.
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, maxBody] {
      if (raw->bytesAvailable() > maxBody) abortWith(raw, AbortReason::TooLarge);
    });
  }
  if (request.onProgress)
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, request.onProgress);

  if (!raw->isFinished()) co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(-1));
  connectTimer->stop();
  receiveTimer->stop();
  raw->deleteLater();

  HttpFailure failure;
  switch (abortReasonOf(raw)) {
    case AbortReason::ConnectTimeout:
      failure.kind = HttpFailureKind::ConnectTimeout;
      failure.message =
          QStringLiteral("Connection timed out after %1 ms").arg(connectTimeout.count());
      co_return failure;
    case AbortReason::ReceiveTimeout:
      failure.kind = HttpFailureKind::ReceiveTimeout;
      failure.message = QStringLiteral("No data received for %1 ms").arg(receiveTimeout.count());
      co_return failure;
    case AbortReason::Cancelled:
      failure.kind = HttpFailureKind::Cancelled;
      failure.message = QStringLiteral("Request cancelled");
      co_return failure;
    case AbortReason::SinkFailed:
      failure.kind = HttpFailureKind::ConnectionError;
      failure.message = QStringLiteral("Cannot write the download: %1").arg(sinkError);
      co_return failure;
    case AbortReason::Deadline:
      failure.kind = HttpFailureKind::ReceiveTimeout;
      failure.message = QStringLiteral("Not finished within %1 ms").arg(request.deadline->count());
      co_return failure;
    case AbortReason::TooLarge:
      failure.kind = HttpFailureKind::TooLarge;
      failure.message = QStringLiteral("Body longer than %1 bytes").arg(maxBody);
      co_return failure;
    case AbortReason::None:
      break;
  }

  const QVariant statusAttr = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = raw->error();
  if (!statusAttr.isValid() || isTransportError(error)) {
    failure.kind = error == QNetworkReply::OperationCanceledError
                       ? HttpFailureKind::Cancelled
                       : HttpFailureKind::ConnectionError;
    failure.message = raw->errorString();
    co_return failure;
  }

  const int status = statusAttr.toInt();
  const bool ok = status >= 200 && status <= 299;
  const qint64 bodyBytes = raw->bytesAvailable() + (sink && ok ? written : 0);
  if (bodyBytes > maxBody) {
    failure.kind = HttpFailureKind::TooLarge;
    failure.message = QStringLiteral("Body longer than %1 bytes").arg(maxBody);
    co_return failure;
  }
  if (sink && ok) {
    const QByteArray rest = raw->readAll();
    if (sink->write(rest) != rest.size()) {
      failure.kind = HttpFailureKind::ConnectionError;
      failure.message = QStringLiteral("Cannot write the download: %1").arg(sink->errorString());
      co_return failure;
    }
  }
  HttpResponse response = responseOf(raw, status, sink && ok);
  if (status >= 200 && status <= 299) co_return response;

  failure.kind = HttpFailureKind::BadResponse;
  const QString reason = raw->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
  failure.message = reason.isEmpty() ? QStringLiteral("HTTP %1").arg(status)
                                     : QStringLiteral("HTTP %1 %2").arg(status).arg(reason);
  failure.response = std::move(response);
  co_return failure;
}

QCoro::Task<HttpResult> HttpClient::get(QString url, HttpHeaders headers) {
  HttpRequest r;
  r.method = "GET";
  r.url = std::move(url);
  r.headers = std::move(headers);
  co_return co_await send(std::move(r));
}

QCoro::Task<HttpResult> HttpClient::postJson(QString url, Json body, HttpHeaders headers) {
  HttpRequest r;
  r.method = "POST";
  r.url = std::move(url);
  r.headers = std::move(headers);
  r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
  r.body = QByteArray::fromStdString(body.dump());
  co_return co_await send(std::move(r));
}

}  // namespace orv
