#include "app/core/services/exam_input_decoder.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/core/app_config.h"
#include "app/core/json_nesting.h"

namespace orv {

namespace {

using Json = nlohmann::ordered_json;

// Compiled once; immutable. "\z" where the patterns say "$": the input is trimmed, and PCRE's
// "$" would also match before a final line break.
const QRegularExpression& appSchemePattern() {
  static const QRegularExpression re(QStringLiteral("^(?:talvexor|exambro|cbt|exam)://(.+)\\z"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}
const QRegularExpression& appSchemeStartPattern() {
  static const QRegularExpression re(QStringLiteral("^(?:talvexor|exambro|cbt|exam)://"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}
const QRegularExpression& encodingPrefixPattern() {
  static const QRegularExpression re(QStringLiteral("^(?:ENC|TALV-ENC|ENCRYPTED|BASE64):(.+)\\z"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}
const QRegularExpression& examTokenPattern() {
  static const QRegularExpression re(QStringLiteral("^TALV[A-Z0-9]{8}\\z"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}
const QRegularExpression& domainPattern() {
  static const QRegularExpression re(QStringLiteral(
      "^[a-zA-Z0-9][a-zA-Z0-9\\-\\.]+\\.(?:com|id|sch\\.id|org|net|edu|gle|io|me|ly)(?:/.*)?\\z"));
  return re;
}

std::optional<QString> strictUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

bool isHexDigit(QChar c) {
  const char16_t u = c.unicode();
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

int hexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u <= '9') return u - '0';
  return (u | 0x20) - 'a' + 10;
}

// URI component decoding: "%XX" becomes a byte, "+" stays "+", and the bytes must form
// UTF-8. Throws on a malformed escape.
QString decodeUriComponent(const QString& text) {
  if (!text.contains('%')) return text;
  QByteArray bytes;
  bytes.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
        throw ExamInputError("Illegal percent encoding in exam link");
      bytes.append(char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else if (c.unicode() < 0x80) {
      bytes.append(char(c.unicode()));
    } else {
      // Unescaped non-ASCII text is taken as it stands (surrogate pairs stay together).
      qsizetype n = (c.isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
      bytes.append(text.mid(i, n).toUtf8());
      i += n - 1;
    }
  }
  auto decoded = strictUtf8(bytes);
  if (!decoded) throw ExamInputError("Percent escapes in exam link are not UTF-8");
  return *decoded;
}

bool hasValidPercentEscapes(const QString& text) {
  for (qsizetype i = text.indexOf('%'); i >= 0; i = text.indexOf('%', i + 1)) {
    if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) return false;
  }
  return true;
}

QString formDecode(QString text) {
  text.replace('+', ' ');
  return QUrl::fromPercentEncoding(text.toUtf8());
}

// Base64 in either alphabet, padding optional, as bytes; nothing unless strictly valid.
std::optional<QByteArray> base64Bytes(const QString& text) {
  const QString t = text.trimmed();
  QByteArray ascii;
  ascii.reserve(t.size() + 3);
  for (QChar c : t) {
    const char16_t u = c.unicode();
    if (u >= 0x80) return std::nullopt;
    ascii.append(u == '-' ? '+' : u == '_' ? '/' : char(u));
  }
  // One character over a multiple of four can never be Base64, padding or not.
  if (ascii.size() % 4 == 1) return std::nullopt;
  while (ascii.size() % 4 != 0) ascii.append('=');
  // Padding only at the end: Qt's decoder would otherwise accept "ab=c".
  const qsizetype firstPad = ascii.indexOf('=');
  if (firstPad >= 0 && firstPad < ascii.size() - 2) return std::nullopt;
  if (firstPad == ascii.size() - 2 && ascii.back() != '=') return std::nullopt;
  auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return std::move(decoded.decoded);
}

DecodedExamInput plain(QString value) { return DecodedExamInput{std::move(value), {}, {}}; }

std::optional<QString> firstJsonText(const Json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const auto it = object.find(key);
    if (it != object.end() && !it->is_null()) {
      if (it->is_string()) return QString::fromStdString(it->get<std::string>());
      return QString::fromStdString(it->dump());
    }
  }
  return std::nullopt;
}

}  // namespace

ExamInputSettings ExamInputSettings::fromConfig(const AppConfig& config) {
  ExamInputSettings s;
  s.xorKey = config.xorKey;
  for (const QString& host : config.inputLinkHosts) s.linkPrefixes << host.toLower() + '/';
  s.linkPrefixes << config.serverHost.toLower() << config.schoolDomain.toLower();
  return s;
}

bool startsWithHttpScheme(const QString& text) {
  return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

bool matchesExamTokenPattern(const QString& text) {
  return text.size() == 12 && examTokenPattern().match(text).hasMatch();
}

bool isPrintableAsciiPayload(const QString& text) {
  if (text.isEmpty()) return false;
  return std::all_of(text.begin(), text.end(), [](QChar c) {
    const char16_t u = c.unicode();
    return u == '\t' || u == '\n' || u == '\r' || (u >= 0x20 && u <= 0x7E);
  });
}

bool looksLikeDomainUrl(const QString& text, const ExamInputSettings& settings) {
  if (text.contains(' ') || !text.contains('.')) return false;
  const QString lower = text.toLower();
  for (const QString& prefix : settings.linkPrefixes)
    if (!prefix.isEmpty() && lower.startsWith(prefix)) return true;
  return domainPattern().match(text).hasMatch();
}

bool isMeaningfulDecodedPayload(const QString& text, const ExamInputSettings& settings) {
  const QString t = text.trimmed();
  return startsWithHttpScheme(t) || looksLikeDomainUrl(t, settings) ||
         (t.startsWith('{') && t.endsWith('}')) || matchesExamTokenPattern(t) ||
         appSchemeStartPattern().match(t).hasMatch();
}

std::optional<QString> tryBase64Decode(const QString& text) {
  const auto bytes = base64Bytes(text);
  if (!bytes) return std::nullopt;
  auto decoded = strictUtf8(*bytes);
  if (!decoded) return std::nullopt;
  return decoded->trimmed();
}

std::optional<QString> tryHexDecode(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty() || t.size() % 2 != 0 || !std::all_of(t.begin(), t.end(), isHexDigit))
    return std::nullopt;
  auto decoded = strictUtf8(QByteArray::fromHex(t.toLatin1()));
  if (!decoded) return std::nullopt;
  return decoded->trimmed();
}

std::optional<QString> tryXorBase64Decode(const QString& text, const QByteArray& key) {
  if (key.isEmpty()) return std::nullopt;
  auto bytes = base64Bytes(text);
  if (!bytes) return std::nullopt;
  for (qsizetype i = 0; i < bytes->size(); ++i)
    (*bytes)[i] = char((*bytes)[i] ^ key[i % key.size()]);
  auto decoded = strictUtf8(*bytes);
  if (!decoded) return std::nullopt;
  return decoded->trimmed();
}

std::optional<QUrl> parseWebUrl(const QString& text) {
  if (!hasValidPercentEscapes(text)) return std::nullopt;
  QUrl url(text, QUrl::TolerantMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

std::optional<QString> queryParameter(const QUrl& url, const QString& key) {
  std::optional<QString> found;
  const QString query = url.query(QUrl::FullyEncoded);
  if (query.isEmpty()) return found;
  for (const QString& pair : query.split('&')) {
    const qsizetype eq = pair.indexOf('=');
    const QString k = formDecode(eq < 0 ? pair : pair.left(eq));
    if (k == key) found = eq < 0 ? QString() : formDecode(pair.mid(eq + 1));
  }
  return found;
}

DecodedExamInput decodeExamInput(const QString& input, const ExamInputSettings& settings,
                                 int depth) {
  if (depth > kMaxDecodeDepth) return plain(input);
  const QString s = input.trimmed();
  const int next = depth + 1;

  if (const auto m = appSchemePattern().match(s); m.hasMatch()) {
    const QString p = decodeUriComponent(m.captured(1).trimmed());
    if (startsWithHttpScheme(p)) return plain(p);
    DecodedExamInput inner = decodeExamInput(p, settings, next);
    if (inner.value != p) return inner;
    if (looksLikeDomainUrl(p, settings)) return plain(QStringLiteral("https://") + p);
    return plain(p);
  }

  if (const auto m = encodingPrefixPattern().match(s); m.hasMatch())
    return decodeExamInput(m.captured(1).trimmed(), settings, next);

  if (startsWithHttpScheme(s)) {
    const auto url = parseWebUrl(s);
    if (!url) return plain(s);
    for (const char* key : {"enc", "encrypted", "data", "payload", "u", "target"}) {
      const auto param = queryParameter(*url, QLatin1String(key));
      if (!param || param->isEmpty()) continue;
      DecodedExamInput inner = decodeExamInput(*param, settings, next);
      if (startsWithHttpScheme(inner.value)) return inner;
    }
    return plain(s);
  }

  if (looksLikeDomainUrl(s, settings)) return plain(QStringLiteral("https://") + s);

  if (s.startsWith('{') && s.endsWith('}')) {
    const std::string utf8 = s.toStdString();
    if (!jsonTextNestingWithin(utf8))
      throw ExamInputError("JSON in exam input nested deeper than 64 levels");
    const Json json = Json::parse(utf8, nullptr, /*allow_exceptions=*/false);
    if (!json.is_discarded() && json.is_object()) {
      const auto value = firstJsonText(json, {"exam_url", "url", "link", "code"});
      if (value && !value->isEmpty()) {
        DecodedExamInput inner = decodeExamInput(*value, settings, next);
        auto exitCode = firstJsonText(json, {"exit_code", "exit", "pin"});
        auto title = firstJsonText(json, {"title"});
        return DecodedExamInput{std::move(inner.value),
                                exitCode ? std::move(exitCode) : std::move(inner.exitCode),
                                title ? std::move(title) : std::move(inner.title)};
      }
    }
  }

  if (!matchesExamTokenPattern(s) && s.size() >= kMinEncodedLength) {
    QString t = s;
    for (int layer = 0; layer < kMaxBase64Layers; ++layer) {
      auto decoded = tryBase64Decode(t);
      if (!decoded || !isPrintableAsciiPayload(*decoded)) break;
      if (isMeaningfulDecodedPayload(*decoded, settings))
        return decodeExamInput(*decoded, settings, next);
      t = std::move(*decoded);
    }
    QString reversed = s;
    std::reverse(reversed.begin(), reversed.end());
    if (auto d = tryBase64Decode(reversed); d && isMeaningfulDecodedPayload(*d, settings))
      return decodeExamInput(*d, settings, next);
    if (auto d = tryHexDecode(s); d && isMeaningfulDecodedPayload(*d, settings))
      return decodeExamInput(*d, settings, next);
    if (auto d = tryXorBase64Decode(s, settings.xorKey);
        d && isMeaningfulDecodedPayload(*d, settings))
      return decodeExamInput(*d, settings, next);
  }

  return plain(s);
}

std::optional<QString> extractTokenFromServerUrl(const QUrl& url,
                                                 const ExamInputSettings& settings) {
  if (const auto enc = queryParameter(url, QStringLiteral("enc")))
    return decodeExamInput(*enc, settings).value;
  if (const auto u = queryParameter(url, QStringLiteral("url")))
    return decodeExamInput(*u, settings).value;
  if (auto code = queryParameter(url, QStringLiteral("code"))) return code;
  if (auto token = queryParameter(url, QStringLiteral("token"))) return token;

  QStringList segments = url.path(QUrl::FullyEncoded).split('/');
  if (!segments.isEmpty() && segments.front().isEmpty()) segments.removeFirst();
  const qsizetype go = segments.indexOf(QStringLiteral("go"));
  if (go >= 0 && go + 1 < segments.size())
    return decodeExamInput(QUrl::fromPercentEncoding(segments[go + 1].toUtf8()), settings).value;
  return std::nullopt;
}

}  // namespace orv
