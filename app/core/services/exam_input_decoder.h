// Reduces whatever a student typed, pasted or scanned to one plain value: an http(s) URL or
// a code for the exam server's resolver, plus the exit code and title a JSON payload may
// carry. Pure text work, no input or output; the resolver client decides what to do with it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <stdexcept>

namespace orv {

struct AppConfig;

struct DecodedExamInput {
  QString value;  // "http(s)://..." or the (trimmed) input when nothing decoded
  std::optional<QString> exitCode;
  std::optional<QString> title;
};

// An app-scheme link whose rest has a malformed percent escape (or escapes to bad UTF-8), or
// a JSON payload nested deeper than kMaxJsonNesting levels.
class ExamInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ExamInputSettings {
  QByteArray xorKey;  // 8 bytes, applied cyclically
  // Lower-case prefixes that make a text without scheme an exam link: the link hosts with
  // "/" appended, then the exam server's host and the school's domain as they are.
  QStringList linkPrefixes;

  static ExamInputSettings fromConfig(const AppConfig& config);
};

inline constexpr int kMaxDecodeDepth = 8;
inline constexpr int kMinEncodedLength = 12;
inline constexpr int kMaxBase64Layers = 7;

// Throws ExamInputError (see above); every other undecodable input comes back as it is.
DecodedExamInput decodeExamInput(const QString& input, const ExamInputSettings& settings,
                                 int depth = 0);

// The exam token a link to the exam server carries ("?enc=", "?url=", "?code=", "?token=",
// ".../go/<token>"), or nothing. May be empty when the key is there without a value.
std::optional<QString> extractTokenFromServerUrl(const QUrl& url,
                                                 const ExamInputSettings& settings);

std::optional<QString> tryBase64Decode(const QString& text);
std::optional<QString> tryHexDecode(const QString& text);
std::optional<QString> tryXorBase64Decode(const QString& text, const QByteArray& key);
bool isPrintableAsciiPayload(const QString& text);
bool isMeaningfulDecodedPayload(const QString& text, const ExamInputSettings& settings);
bool looksLikeDomainUrl(const QString& text, const ExamInputSettings& settings);
bool matchesExamTokenPattern(const QString& text);
bool startsWithHttpScheme(const QString& text);

// Parses an http(s) URL the way the resolver expects: nothing for a malformed percent escape
// or an unparsable URL.
std::optional<QUrl> parseWebUrl(const QString& text);
// A query parameter decoded by the form rules ("+" is a blank); the last one wins when the
// key repeats; nothing when absent.
std::optional<QString> queryParameter(const QUrl& url, const QString& key);

}  // namespace orv
