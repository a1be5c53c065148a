#include "app/core/services/api_service.h"

#include <QCoroThread>
#include <QCryptographicHash>
#include <QDebug>
#include <QMessageAuthenticationCode>
#include <random>

#include "app/core/json_nesting.h"
#include "app/core/platform/clock.h"
#include "app/core/services/error_log.h"
#include "app/core/services/navigation_policy.h"

namespace orv {

namespace {

using Json = nlohmann::ordered_json;

const QString kEmptyInput = QStringLiteral("Kode ujian atau URL tidak boleh kosong.");
const QString kCacheFallback =
    QStringLiteral("Server padat — memuat sesi dari memori lokal perangkat...");
const QString kOverload = QStringLiteral(
    "Server ujian sedang melayani banyak siswa secara bersamaan (Overload). Sistem akan mencoba "
    "menghubungkan kembali secara otomatis.");

QString quoted(const QString& code) { return QLatin1Char('"') + code + QLatin1Char('"'); }

QString refusedMessage(const QString& code) {
  return QStringLiteral("Kode ujian ") + quoted(code) +
         QStringLiteral(" tidak sesuai atau sudah tidak aktif.");
}
QString unregisteredMessage(const QString& code) {
  return QStringLiteral("Kode ujian atau QR Code ") + quoted(code) +
         QStringLiteral(" tidak terdaftar.");
}
QString notOnServerMessage(const QString& code) {
  return QStringLiteral("Kode ujian atau QR Code ") + quoted(code) +
         QStringLiteral(" tidak terdaftar pada server.");
}
QString networkMessage(const QString& description) {
  return QStringLiteral("Terjadi masalah jaringan saat menghubungi server (") +
         (description.isEmpty() ? QStringLiteral("Koneksi terputus") : description) +
         QStringLiteral("). Periksa WiFi atau jaringan internet Anda.");
}
QString retryMessage(int attempt, int maxRetries, qint64 delayMs) {
  const qint64 seconds = (delayMs + 999) / 1000;
  return QStringLiteral(
             "Server ujian sedang padat (Antrean Otomatis %1/%2)...\n"
             "Menghubungkan kembali dalam %3 detik, harap tenang.")
      .arg(attempt)
      .arg(maxRetries)
      .arg(seconds);
}

// The reply's JSON: decoded by the client, or a body that arrived as text (nothing when it
// nests deeper than kMaxJsonNesting, as the client does).
std::optional<Json> replyJson(const HttpResponse& response) {
  if (response.json) return response.json;
  if (response.body.isEmpty() || !jsonTextNestingWithin(response.body)) return std::nullopt;
  Json parsed = Json::parse(response.body.constData(),
                            response.body.constData() + response.body.size(), nullptr,
                            /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

std::optional<QString> messageOf(const std::optional<Json>& json) {
  if (!json || !json->is_object()) return std::nullopt;
  const auto it = json->find("message");
  if (it == json->end() || it->is_null()) return std::nullopt;
  return jsonValueText(*it);
}

bool isOverload(const HttpFailure& failure, std::optional<int> status) {
  if (failure.kind == HttpFailureKind::ConnectTimeout ||
      failure.kind == HttpFailureKind::ReceiveTimeout)
    return true;
  return status && (*status == 429 || *status == 502 || *status == 503 || *status == 504);
}

Json statusJson(std::optional<int> status) { return status ? Json(*status) : Json(nullptr); }

void appendUnique(QStringList& list, const QStringList& hosts) {
  for (const QString& h : hosts)
    if (!list.contains(h)) list << h;
}

// The family's own domain or a sub-host of it, never a host that merely contains its text.
bool hostIsUnderAny(const QString& host, const QStringList& domains) {
  return std::any_of(domains.begin(), domains.end(), [&](const QString& d) {
    return !d.isEmpty() && (host == d || host.endsWith(u'.' + d));
  });
}

QString directUrlRefusedMessage(const QString& host) {
  return QStringLiteral("URL ujian dari ") + host +
         QStringLiteral(
             " tidak dikenal oleh server ujian. Tanpa token, hanya ujian Google Forms, "
             "Microsoft Forms dan Quizizz yang dapat dibuka langsung. Mintalah token ujian "
             "kepada pengawas.");
}

}  // namespace

QString examResolveFailureKindText(ExamResolveFailure::Kind kind) {
  switch (kind) {
    case ExamResolveFailure::Kind::NotFound:
      return QStringLiteral("not_found");
    case ExamResolveFailure::Kind::Network:
      return QStringLiteral("network");
    case ExamResolveFailure::Kind::Error:
      return QStringLiteral("error");
  }
  return QStringLiteral("error");
}

ExamResolveResult ExamResolveResult::notFound(QString message) {
  return ExamResolveFailure{ExamResolveFailure::Kind::NotFound, std::move(message)};
}
ExamResolveResult ExamResolveResult::network(QString message) {
  return ExamResolveFailure{ExamResolveFailure::Kind::Network, std::move(message)};
}
ExamResolveResult ExamResolveResult::error(QString message) {
  return ExamResolveFailure{ExamResolveFailure::Kind::Error, std::move(message)};
}

HttpClient::Options ApiService::defaultHttpOptions(const AppConfig& config) {
  HttpClient::Options o;
  o.baseUrl = config.serverBaseUrl;
  o.defaultHeaders = {{"Accept", "application/json"}, {"User-Agent", "OrvanelExamBrowser/1.0"}};
  o.connectTimeout = std::chrono::seconds(10);
  o.receiveTimeout = std::chrono::seconds(10);
  return o;
}

ApiService::ApiService(AppConfig config, QString tempDir, ErrorLog& errorLog, Clock& clock,
                       std::optional<HttpClient::Options> httpOptions,
                       SessionCacheWriter* cacheWriter)
    : config_(std::move(config)),
      inputSettings_(ExamInputSettings::fromConfig(config_)),
      errorLog_(errorLog),
      clock_(clock),
      cache_(std::move(tempDir),
             ExamSessionDefaults{config_.serverBaseUrl.toString(), config_.serverHost}, clock),
      ownWriter_(cacheWriter ? nullptr : std::make_unique<SessionCacheWriter>()),
      writer_(cacheWriter ? *cacheWriter : *ownWriter_),
      http_(std::make_unique<HttpClient>(httpOptions.value_or(defaultHttpOptions(config_)))) {}

ApiService::~ApiService() = default;

QString ApiService::requestSignature(const QByteArray& key, const QString& code,
                                     const QString& timestamp) {
  return QString::fromLatin1(QMessageAuthenticationCode::hash((code + ':' + timestamp).toUtf8(),
                                                              key, QCryptographicHash::Sha256)
                                 .toHex());
}

QString ApiService::_generateClientSessionToken(const QString& code) const {
  const QString text = code + ':' + QString::number(clock_.nowMs());
  return QString::fromLatin1(
      QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

DecodedExamInput ApiService::_decodeBarcodeOrInput(const QString& input) const {
  return decodeExamInput(input, inputSettings_);
}

std::optional<QString> ApiService::_extractTokenFromServerUrl(const QUrl& uri) const {
  return extractTokenFromServerUrl(uri, inputSettings_);
}

QCoro::Task<> ApiService::_saveCachedSession(QString key, ExamSession session) {
  writer_.save(cache_, key, session);
  if (ownWriter_) co_await writer_.idle();
}

QCoro::Task<std::optional<ExamSession>> ApiService::_loadCachedSession(QString key) {
  // A save still queued is newer than the file.
  if (auto queued = writer_.pending(cache_.filePath(), key)) co_return queued;
  co_return cache_.load(key);
}

QCoro::Task<ExamResolveResult> ApiService::resolveExamCode(QString input,
                                                           StatusCallback onStatusUpdate) {
  const QString trimmed = input.trimmed();
  if (trimmed.isEmpty()) co_return ExamResolveResult::notFound(kEmptyInput);

  DecodedExamInput decoded;
  std::optional<QUrl> uri;
  std::optional<QString> token;
  try {
    decoded = _decodeBarcodeOrInput(trimmed);
    if (startsWithHttpScheme(decoded.value)) {
      uri = parseWebUrl(decoded.value);
      if (uri && uri->host().isEmpty()) uri.reset();
    }
    if (uri) token = _extractTokenFromServerUrl(*uri);
  } catch (const ExamInputError& e) {
    co_return ExamResolveResult::error(QString::fromUtf8(e.what()));
  }
  const QString v = decoded.value;

  if (!uri) {
    QString code;
    for (QChar c : v)
      if (c.unicode() < 0x80 && c.isLetterOrNumber()) code += c.toUpper();
    if (code.isEmpty()) code = v;
    co_return co_await _queryServerResolver(code, input, 4, std::move(onStatusUpdate));
  }

  const QString host = uri->host().toLower();
  if (token && !token->isEmpty()) {
    ExamResolveResult r = co_await _queryServerResolver(*token, input, 4, onStatusUpdate);
    if (r.ok()) co_return r;
    if (auto cached = co_await _loadCachedSession(*token)) co_return *cached;
  }
  if (!decoded.exitCode || decoded.exitCode->isEmpty()) {
    ExamResolveResult r = co_await _queryServerResolver(v, input, 1);
    if (r.ok()) co_return r;
    if (auto cached = co_await _loadCachedSession(v)) co_return *cached;
  }
  if (const auto refusal = _directUrlRefusal(host, *uri)) {
    errorLog_.logError(*refusal, QStringLiteral("DIRECT_URL_REFUSED"), std::nullopt,
                       Json{{"rawCode", input.toStdString()}, {"host", host.toStdString()}});
    co_return ExamResolveResult::notFound(*refusal);
  }
  ExamSession session = _buildDirectUrlSession(decoded.exitCode, decoded.title, host, *uri, v);
  co_await _saveCachedSession(v, session);
  co_return session;
}

QCoro::Task<ExamResolveResult> ApiService::_queryServerResolver(QString code, QString rawInput,
                                                                int maxRetries,
                                                                StatusCallback onStatusUpdate) {
  auto status = [&](const QString& text) {
    if (onStatusUpdate) onStatusUpdate(text);
  };
  // Fresh per conversation, so PCs that start together spread their retries apart.
  std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> jitter(0, 1999);

  for (int attempt = 1; attempt <= maxRetries; ++attempt) {
    const QString timestamp = QString::number(clock_.nowMs());
    HttpRequest request;
    request.method = "POST";
    request.url = kResolvePath;
    request.headers = {
        {"Content-Type", "application/json"},
        {"X-App-Signature", requestSignature(config_.signingKey, code, timestamp).toLatin1()},
        {"X-Request-Timestamp", timestamp.toLatin1()},
    };
    Json body = Json::object();
    body["code"] = code.toStdString();
    body["timestamp"] = timestamp.toStdString();
    request.body = QByteArray::fromStdString(body.dump());

    // From a thread of its own: the body goes out while the busy overlay is drawn.
    const HttpResult result = co_await http_->sendFromWorker(std::move(request));

    if (result.ok()) {
      const HttpResponse& response = result.response();
      if (response.status != 200 || response.body.isEmpty())
        co_return ExamResolveResult::notFound(unregisteredMessage(code));
      const std::optional<Json> json = replyJson(response);
      if (!json || !json->is_object())
        co_return ExamResolveResult::error(
            QStringLiteral("Invalid resolver reply: not a JSON object"));
      const auto success = json->find("success");
      if (success == json->end() || !success->is_boolean() || !success->get<bool>()) {
        const QString message = messageOf(json).value_or(refusedMessage(code));
        errorLog_.logError(
            message, QStringLiteral("TOKEN_INVALID"), std::nullopt,
            Json{{"rawCode", rawInput.toStdString()}, {"cleanCode", code.toStdString()}});
        co_return ExamResolveResult::notFound(message);
      }
      try {
        ExamSession session = ExamSession::fromJson(
            *json, code, ExamSessionDefaults{config_.serverBaseUrl.toString(), config_.serverHost});
        co_await _saveCachedSession(code, session);
        co_return session;
      } catch (const ExamSessionTypeError& e) {
        co_return ExamResolveResult::error(QStringLiteral("Invalid resolver reply: ") +
                                           QString::fromUtf8(e.what()));
      }
    }

    const HttpFailure& failure = result.failure();
    const std::optional<int> httpStatus =
        failure.response ? std::optional<int>(failure.response->status) : std::nullopt;
    qDebug().noquote() << "[ApiService] Resolver attempt" << attempt << "of" << maxRetries
                       << "failed:" << failure.text();

    if (httpStatus && (*httpStatus == 404 || *httpStatus == 400)) {
      const QString message =
          messageOf(replyJson(*failure.response)).value_or(notOnServerMessage(code));
      errorLog_.logError(message, QStringLiteral("RESOLVE_NOT_FOUND"), std::nullopt,
                         Json{{"rawCode", rawInput.toStdString()}, {"statusCode", *httpStatus}});
      co_return ExamResolveResult::notFound(message);
    }

    if (auto cached = co_await _loadCachedSession(code)) {
      status(kCacheFallback);
      co_return *cached;
    }

    if (attempt == maxRetries) {
      const bool overload = isOverload(failure, httpStatus);
      const QString message = overload ? kOverload : networkMessage(failure.message);
      errorLog_.logError(
          message, overload ? QStringLiteral("SERVER_OVERLOAD") : QStringLiteral("NETWORK_ERROR"),
          std::nullopt,
          Json{{"rawCode", rawInput.toStdString()},
               {"statusCode", statusJson(httpStatus)},
               {"errorType", httpFailureKindText(failure.kind).toStdString()}});
      co_return ExamResolveResult::network(message);
    }

    const qint64 delay = 2000LL * attempt + 800 + jitter(random);
    status(retryMessage(attempt, maxRetries, delay));
    co_await clock_.sleep(std::chrono::milliseconds(delay));
  }
  // Only reached with maxRetries < 1.
  co_return ExamResolveResult::network(networkMessage(QString()));
}

const QStringList* ApiService::_directUrlFamilyHosts(const QString& host) const {
  if (hostIsUnderAny(host, config_.directGoogleMatch)) return &config_.directGoogleExtra;
  if (hostIsUnderAny(host, config_.directMicrosoftMatch)) return &config_.directMicrosoftExtra;
  if (hostIsUnderAny(host, config_.directQuizizzMatch)) return &config_.directQuizizzExtra;
  return nullptr;
}

std::optional<QString> ApiService::_directUrlRefusal(const QString& host, const QUrl& uri) const {
  // A URL the exam page would refuse to open (a blocked service under a family's domain)
  // makes no exam either.
  const NavigationDecision d = isDomainAllowed(uri, {host}, NavigationLists::fromConfig(config_));
  if (!d.allowed) return directUrlRefusedMessage(host);
  if (!config_.directUrlAnyHost && !_directUrlFamilyHosts(host))
    return directUrlRefusedMessage(host);
  return std::nullopt;
}

ExamSession ApiService::_buildDirectUrlSession(const std::optional<QString>& exitCode,
                                               const std::optional<QString>& title,
                                               const QString& host, const QUrl& uri,
                                               const QString& url) const {
  QStringList allowed;
  appendUnique(allowed, {host, config_.serverHost, QStringLiteral("127.0.0.1"),
                         QStringLiteral("localhost")});

  QString familyTitle = QStringLiteral("Lembar Ujian (") + uri.host() + QLatin1Char(')');
  if (const QStringList* extra = _directUrlFamilyHosts(host)) {
    appendUnique(allowed, *extra);
    if (extra == &config_.directGoogleExtra)
      familyTitle = QStringLiteral("Google Forms Assessment");
    else if (extra == &config_.directMicrosoftExtra)
      familyTitle = QStringLiteral("Microsoft Forms Assessment");
    else
      familyTitle = QStringLiteral("Quizizz Assessment");
  }

  return ExamSession(url, url, title && !title->isEmpty() ? *title : familyTitle, exitCode,
                     std::nullopt, allowed, _generateClientSessionToken(url));
}

}  // namespace orv
