// One resolved exam: the page to open, its title, the hosts navigation may reach, and what
// the exit dialog checks. Built by the resolver client, read-only for the exam screen.
#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace orv {

// A session member of the wrong JSON type (e.g. a number where the exam URL belongs), or a
// session nested deeper than kMaxJsonNesting levels.
class ExamSessionTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a session falls back to when its JSON leaves a member out: the exam server itself.
struct ExamSessionDefaults {
  QString examUrl;  // the exam server's base URL
  QString host;     // the exam server's host name
};

class ExamSession {
 public:
  static inline const QString kDefaultTitle = QStringLiteral("Ujian Orvanel");

  ExamSession(QString code, QString examUrl, QString title, std::optional<QString> exitCode,
              std::optional<QString> exitPasswordHash, QStringList allowedDomains,
              QString sessionToken);

  // Builds a session from a resolver reply or a cache entry. Throws ExamSessionTypeError
  // when exam_url, title, session_token or exit_password_hash is present but not a text, or
  // when the JSON nests deeper than kMaxJsonNesting levels.
  static ExamSession fromJson(const nlohmann::ordered_json& json, const QString& code,
                              const ExamSessionDefaults& defaults);

  const QString& code() const { return code_; }
  const QString& examUrl() const { return examUrl_; }
  const QString& title() const { return title_; }
  // Upper case. Sessions from the server carry it in memory only; the cache never holds it.
  const std::optional<QString>& exitCode() const { return exitCode_; }
  const std::optional<QString>& exitPasswordHash() const { return exitPasswordHash_; }
  const QStringList& allowedDomains() const { return allowedDomains_; }
  const QString& sessionToken() const { return sessionToken_; }
  // A slow salted digest of the exit code (see exit_code_digest.h). Set on sessions loaded
  // from the cache, which stores this instead of the code: the exit dialog accepts an entered
  // code when verifyExitCodeDigest(entered, digest) holds and the session has no exitCode.
  const std::optional<QString>& exitCodeDigest() const { return exitCodeDigest_; }

  // True when leaving the exam needs a code: an exit code, its digest or a password hash.
  bool requiresExitCode() const { return exitCode_ || exitCodeDigest_ || exitPasswordHash_; }

  ExamSession withExitCodeDigest(std::optional<QString> digest) const;

 private:
  QString code_;
  QString examUrl_;
  QString title_;
  std::optional<QString> exitCode_;
  std::optional<QString> exitPasswordHash_;
  QStringList allowedDomains_;
  QString sessionToken_;
  std::optional<QString> exitCodeDigest_;
};

// A JSON value as text: a string as it is, a number in its shortest decimal form, true/false,
// anything else in its JSON form.
QString jsonValueText(const nlohmann::ordered_json& value);

}  // namespace orv
