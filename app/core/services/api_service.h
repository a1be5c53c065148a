// Turns what a student entered into an ExamSession: decodes the input, asks the exam
// server's resolver with a signed request (retrying with growing, randomised waits while it is
// overloaded), falls back to sessions cached on this PC, and turns exam URLs the server does
// not know into a local session for their own site and their platform's sign-in hosts.
// A new ApiService is made for every start attempt.
//
// The outcome is a value, never an exception: ExamResolveResult holds the session or a
// failure whose kind tells the start flow which dialog to show:
//   NotFound  (ExamNotFoundException)  empty, unknown or refused code; message for the user
//   Network   (ExamNetworkException)   server unreachable or overloaded after every attempt
//   Error     anything else (a malformed reply, a member of the wrong type, a malformed
//             percent escape in the input); message is the error's text
#pragma once

#include <qcorotask.h>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "app/core/app_config.h"
#include "app/core/models/exam_session.h"
#include "app/core/platform/http_client.h"
#include "app/core/services/exam_input_decoder.h"
#include "app/core/services/session_cache.h"
#include "app/core/services/session_cache_writer.h"

namespace orv {

class Clock;
class ErrorLog;

struct ExamResolveFailure {
  enum class Kind { NotFound, Network, Error };
  Kind kind = Kind::Error;
  QString message;
};

QString examResolveFailureKindText(ExamResolveFailure::Kind kind);  // "not_found", ...

class ExamResolveResult {
 public:
  ExamResolveResult(ExamSession session) : value_(std::move(session)) {}
  ExamResolveResult(ExamResolveFailure failure) : value_(std::move(failure)) {}
  static ExamResolveResult notFound(QString message);
  static ExamResolveResult network(QString message);
  static ExamResolveResult error(QString message);

  bool ok() const { return std::holds_alternative<ExamSession>(value_); }
  const ExamSession& session() const { return std::get<ExamSession>(value_); }
  const ExamResolveFailure& failure() const { return std::get<ExamResolveFailure>(value_); }

 private:
  std::variant<ExamSession, ExamResolveFailure> value_;
};

using StatusCallback = std::function<void(const QString&)>;

class ApiService {
 public:
  static inline const QString kResolvePath = QStringLiteral("/api/resolve-exam");

  // `httpOptions` replaces the client settings (tests shorten the time-outs); by default the
  // client talks to config.serverBaseUrl with 10 s connect and receive time-outs.
  // `cacheWriter`: the process's writer, which saves in the background so the exam opens
  // at once; without one, this service has its own and a resolve waits for its save.
  ApiService(AppConfig config, QString tempDir, ErrorLog& errorLog, Clock& clock,
             std::optional<HttpClient::Options> httpOptions = std::nullopt,
             SessionCacheWriter* cacheWriter = nullptr);
  ~ApiService();

  static HttpClient::Options defaultHttpOptions(const AppConfig& config);

  QCoro::Task<ExamResolveResult> resolveExamCode(QString input, StatusCallback onStatusUpdate = {});

  // One resolver conversation with retries.
  QCoro::Task<ExamResolveResult> _queryServerResolver(QString code, QString rawInput,
                                                      int maxRetries = 4,
                                                      StatusCallback onStatusUpdate = {});
  // The message that refuses an exam URL as a direct session, or none: only the Google Forms,
  // Microsoft Forms and Quizizz hosts open without the server (unless the build opens any).
  std::optional<QString> _directUrlRefusal(const QString& host, const QUrl& uri) const;
  // The extra hosts of the family whose domain `host` is or lies under; none for any other.
  const QStringList* _directUrlFamilyHosts(const QString& host) const;
  ExamSession _buildDirectUrlSession(const std::optional<QString>& exitCode,
                                     const std::optional<QString>& title, const QString& host,
                                     const QUrl& uri, const QString& url) const;

  // Throws ExamInputError for a malformed percent escape in an app-scheme link.
  DecodedExamInput _decodeBarcodeOrInput(const QString& input) const;
  std::optional<QString> _extractTokenFromServerUrl(const QUrl& uri) const;

  QCoro::Task<> _saveCachedSession(QString key, ExamSession session);
  QCoro::Task<std::optional<ExamSession>> _loadCachedSession(QString key);
  QString _generateClientSessionToken(const QString& code) const;

  // HMAC-SHA-256 of code + ":" + timestamp under the signing key, 64 lower-case hex digits.
  static QString requestSignature(const QByteArray& key, const QString& code,
                                  const QString& timestamp);

  const SessionCache& cache() const { return cache_; }

 private:
  AppConfig config_;
  ExamInputSettings inputSettings_;
  ErrorLog& errorLog_;
  Clock& clock_;
  SessionCache cache_;
  std::unique_ptr<SessionCacheWriter> ownWriter_;
  SessionCacheWriter& writer_;
  std::unique_ptr<HttpClient> http_;
};

}  // namespace orv
