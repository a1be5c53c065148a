#include "app/core/models/exam_session.h"

#include "app/core/json_nesting.h"

namespace orv {

namespace {

using Json = nlohmann::ordered_json;

// Absent or null → nothing; a text → the text; any other type → type error.
std::optional<QString> optionalText(const Json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || it->is_null()) return std::nullopt;
  if (!it->is_string())
    throw ExamSessionTypeError(std::string("'") + key + "' must be a text, got " + it->type_name());
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

QString jsonValueText(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

ExamSession::ExamSession(QString code, QString examUrl, QString title,
                         std::optional<QString> exitCode, std::optional<QString> exitPasswordHash,
                         QStringList allowedDomains, QString sessionToken)
    : code_(std::move(code)),
      examUrl_(std::move(examUrl)),
      title_(std::move(title)),
      exitCode_(std::move(exitCode)),
      exitPasswordHash_(std::move(exitPasswordHash)),
      allowedDomains_(std::move(allowedDomains)),
      sessionToken_(std::move(sessionToken)) {}

ExamSession ExamSession::fromJson(const Json& json, const QString& code,
                                  const ExamSessionDefaults& defaults) {
  if (!json.is_object()) throw ExamSessionTypeError("a session must be a JSON object");
  // Members are turned into text by serialising them, which recurses per level.
  if (!jsonNestingWithin(json))
    throw ExamSessionTypeError("a session must not nest deeper than 64 levels");

  QStringList allowed;
  const auto domains = json.find("allowed_domains");
  if (domains != json.end() && domains->is_array()) {
    for (const auto& d : *domains) allowed << jsonValueText(d);
  } else {
    allowed << defaults.host;
  }

  std::optional<QString> exitCode;
  const auto exit = json.find("exit_code");
  if (exit != json.end() && !exit->is_null()) exitCode = jsonValueText(*exit).toUpper();

  return ExamSession(code, optionalText(json, "exam_url").value_or(defaults.examUrl),
                     optionalText(json, "title").value_or(kDefaultTitle), std::move(exitCode),
                     optionalText(json, "exit_password_hash"), std::move(allowed),
                     optionalText(json, "session_token").value_or(QString()));
}

ExamSession ExamSession::withExitCodeDigest(std::optional<QString> digest) const {
  ExamSession copy = *this;
  copy.exitCodeDigest_ = std::move(digest);
  return copy;
}

}  // namespace orv
