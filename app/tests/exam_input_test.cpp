#include "app/core/services/exam_input_decoder.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <algorithm>

#include "app/core/app_config.h"
#include "tests/support/qt_print.h"

namespace orv {
namespace {

const QByteArray kKey = "TALVEXOR";
const QString kUrl = QStringLiteral("https://ujian.orvanel.sch.id/exam/MTK9A?kelas=9");
const QString kFormUrl = QStringLiteral("https://docs.google.com/forms/d/e/1FAIpQ/viewform");

ExamInputSettings settings() {
  ExamInputSettings s;
  s.xorKey = kKey;
  s.linkPrefixes = {"forms.gle/",           "docs.google.com/", "forms.office.com/",
                    "forms.microsoft.com/", "bit.ly/",          "s.id/",
                    "tinyurl.com/",         "quizizz.com/",     "ujian.orvanel.sch.id",
                    "orvanel.sch.id"};
  return s;
}

QString b64(const QString& s) { return QString::fromLatin1(s.toUtf8().toBase64()); }
QString b64url(const QString& s) {
  return QString::fromLatin1(
      s.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
QString hex(const QString& s) { return QString::fromLatin1(s.toUtf8().toHex()); }
QString reversed(QString s) {
  std::reverse(s.begin(), s.end());
  return s;
}
QString xorB64(const QString& s) {
  QByteArray b = s.toUtf8();
  for (qsizetype i = 0; i < b.size(); ++i) b[i] = char(b[i] ^ kKey[i % kKey.size()]);
  return QString::fromLatin1(b.toBase64());
}
QString pct(const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }

struct DecodeCase {
  const char* name;
  QString input;
  QString value;
  std::optional<QString> exitCode = std::nullopt;
  std::optional<QString> title = std::nullopt;
};

TEST(ExamInputDecoding, EveryStepAndItsEdgeCases) {
  const QString json = QStringLiteral(R"({"exam_url":"%1","exit_code":"k9x","title":"UTS IPA"})");
  const QString nested10 = QStringLiteral("enc:").repeated(10) + kUrl;
  const std::vector<DecodeCase> cases = {
      // Plain codes and tokens.
      {"token pattern unchanged though valid base64", "TALVAB12CD34", "TALVAB12CD34"},
      {"token pattern in lower case", "talvab12cd34", "talvab12cd34"},
      {"5-character code", "  ABC12 ", "ABC12"},
      {"undecodable text", "MATEMATIKA KELAS 9", "MATEMATIKA KELAS 9"},
      {"encoded short code stays encoded", b64("MATEMATIKA-KELAS-9"), b64("MATEMATIKA-KELAS-9")},
      // App schemes.
      {"exam scheme, percent-encoded url", "exam://" + pct(kUrl), kUrl},
      {"scheme in capitals", "EXAM://" + pct(kUrl), kUrl},
      {"cbt scheme, short code", "cbt://MTK9A", "MTK9A"},
      {"exam scheme, domain without scheme", "exam://forms.gle/abc123", "https://forms.gle/abc123"},
      {"talvexor scheme, base64 rest", "talvexor://" + b64(kUrl), kUrl},
      {"exambro scheme keeps plus", "exambro://A+B", "A+B"},
      // Encoding prefixes.
      {"ENC prefix", "ENC:" + b64(kUrl), kUrl},
      {"enc prefix lower case", "enc:" + b64(kUrl), kUrl},
      {"TALV-ENC prefix mixed case", "Talv-Enc: " + b64(kUrl), kUrl},
      {"BASE64 prefix with plain url", "base64:" + kUrl, kUrl},
      // URLs and wrapped payloads.
      {"plain url", kUrl, kUrl},
      {"data param with url inside", "https://go.example.org/r?data=" + pct(b64(kFormUrl)),
       kFormUrl},
      {"data param with short code inside", "https://go.example.org/r?data=" + b64("ABC12XYZ"),
       "https://go.example.org/r?data=" + b64("ABC12XYZ")},
      {"empty enc skipped, target used", "https://x.example.org/?enc=&target=" + pct(kFormUrl),
       kFormUrl},
      {"url with malformed escape returned as it is", "https://x.example.org/%zz",
       "https://x.example.org/%zz"},
      // Domain-like texts.
      {"listed link host", "forms.gle/xyz", "https://forms.gle/xyz"},
      {"listed host in capitals", "FORMS.GLE/XYZ", "https://FORMS.GLE/XYZ"},
      {"exam server host without slash", "ujian.orvanel.sch.id", "https://ujian.orvanel.sch.id"},
      {"fallback pattern", "sekolah-ku.sch.id/ujian/1", "https://sekolah-ku.sch.id/ujian/1"},
      {"capital suffix is not domain-like", "EXAMPLE.COM/ujian", "EXAMPLE.COM/ujian"},
      {"blank inside is never domain-like", "forms.gle/a b", "forms.gle/a b"},
      // JSON payloads.
      {"json with url, exit code and title", json.arg(kUrl), kUrl, "k9x", "UTS IPA"},
      {"json with encoded exam_url", json.arg(b64(kUrl)), kUrl, "k9x", "UTS IPA"},
      {"json with only url", QStringLiteral(R"({"url":"%1"})").arg(kUrl), kUrl},
      {"json with only code", R"({"code":"MTK9A"})", "MTK9A"},
      {"json null exam_url falls to link, pin as exit code",
       QStringLiteral(R"({"exam_url":null,"link":"%1","pin":1234})").arg(kUrl), kUrl, "1234"},
      {"json without value goes on decoding", R"({"title":"x"})", R"({"title":"x"})"},
      {"broken json is plain text", "{not json at all}", "{not json at all}"},
      // Encoded payloads.
      {"two base64 layers", b64(b64(kUrl)), kUrl},
      {"two url-safe layers without padding", b64url(b64url(kFormUrl + "?x=>>>")),
       kFormUrl + "?x=>>>"},
      {"reversed base64", reversed(b64(kUrl)), kUrl},
      {"hexadecimal json", hex(json.arg(kUrl)), kUrl, "k9x", "UTS IPA"},
      {"xor-scrambled base64", xorB64(kUrl), kUrl},
      {"base64 of app scheme link", b64("cbt://" + pct(kUrl)), kUrl},
      // Depth limit: each prefix is one level; level 9 returns what it got.
      {"nesting past the limit stops at level 9", nested10, "enc:" + kUrl},
      {"nesting within the limit decodes", QStringLiteral("enc:").repeated(8) + kUrl, kUrl},
  };
  const ExamInputSettings s = settings();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedExamInput d = decodeExamInput(c.input, s);
    EXPECT_EQ(d.value.toStdString(), c.value.toStdString());
    EXPECT_EQ(d.exitCode, c.exitCode);
    EXPECT_EQ(d.title, c.title);
  }
}

TEST(ExamInputDecoding, MalformedPercentEscapeInAppSchemeIsAnError) {
  const ExamInputSettings s = settings();
  for (const QString& input : {QStringLiteral("exam://https%3A%2F%2Fa.com%2"),
                               QStringLiteral("cbt://%zzABC"), QStringLiteral("exam://%E2%82")}) {
    SCOPED_TRACE(input.toStdString());
    EXPECT_THROW(decodeExamInput(input, s), ExamInputError);
  }
  // Below an encoding the same text is an error too: the error is not swallowed.
  EXPECT_THROW(decodeExamInput("enc:" + b64("exam://%zz-broken"), s), ExamInputError);
}

TEST(ExamInputDecoding, JsonNestedDeeperThanSixtyFourLevelsIsAnError) {
  const ExamInputSettings s = settings();
  // The object is the first level; its exam_url adds `n` arrays. A member after a deep one
  // makes the object grow after it was read.
  auto payload = [](int n) {
    return R"({"exam_url":)" + QString('[').repeated(n) + QString(']').repeated(n) +
           R"(,"title":"t"})";
  };
  const DecodedExamInput within = decodeExamInput(payload(63), s);
  EXPECT_EQ(within.value, QString('[').repeated(63) + QString(']').repeated(63));
  EXPECT_EQ(within.title, "t");
  EXPECT_THROW(decodeExamInput(payload(64), s), ExamInputError);
  // Far deeper, also inside an encoding: refused without walking it.
  EXPECT_THROW(decodeExamInput(payload(100000), s), ExamInputError);
  EXPECT_THROW(decodeExamInput(b64(payload(100000)), s), ExamInputError);
}

TEST(ExamInputDecoding, AuxiliaryDecodersAreStrict) {
  EXPECT_EQ(tryBase64Decode("  aGVsbG8gd29ybGQ  "), "hello world");
  EXPECT_EQ(tryBase64Decode("aGVsbG8_d29ybGQ-"), "hello?world>");  // URL-safe alphabet
  EXPECT_EQ(tryBase64Decode("aGVs bG8="), std::nullopt);           // inner blank
  EXPECT_EQ(tryBase64Decode("aGVsbG8gd"), std::nullopt);           // 4n+1 characters
  EXPECT_EQ(tryBase64Decode("aG=sbG8="), std::nullopt);            // padding inside
  EXPECT_EQ(tryBase64Decode("/w=="), std::nullopt);                // byte 0xFF is not UTF-8
  EXPECT_EQ(tryHexDecode("68656c6C6f"), "hello");
  EXPECT_EQ(tryHexDecode("68656c6c6"), std::nullopt);
  EXPECT_EQ(tryHexDecode("c328"), std::nullopt);  // malformed UTF-8
  EXPECT_EQ(tryXorBase64Decode(xorB64("hello"), kKey), "hello");
  EXPECT_FALSE(isPrintableAsciiPayload(""));
  EXPECT_TRUE(isPrintableAsciiPayload("a\tb\r\n~ "));
  EXPECT_FALSE(isPrintableAsciiPayload(QStringLiteral("caf\u00e9")));
  EXPECT_FALSE(isPrintableAsciiPayload(QStringLiteral("a\x01")));
}

TEST(ExamInputDecoding, MeaningfulPayloads) {
  const ExamInputSettings s = settings();
  for (const char* yes :
       {"http://a", " https://b ", "forms.gle/x", "{}", "talvAB12CD34", "EXAMBRO://x"})
    EXPECT_TRUE(isMeaningfulDecodedPayload(yes, s)) << yes;
  for (const char* no : {"ABC12", "hello world", "ftp://x", "{open", "TALVAB12CD3"})
    EXPECT_FALSE(isMeaningfulDecodedPayload(no, s)) << no;
}

struct TokenCase {
  const char* name;
  QString url;
  std::optional<QString> token;
};

TEST(ExamInputDecoding, TokenFromServerLink) {
  const std::vector<TokenCase> cases = {
      {"enc is decoded", "https://ujian.orvanel.sch.id/join?enc=" + b64("TALVAB12CD34"),
       "TALVAB12CD34"},
      {"enc wins over code", "https://h.example.org/?code=X1&enc=" + b64("TALVAB12CD34"),
       "TALVAB12CD34"},
      {"url is decoded", "https://h.example.org/?url=ENC:" + pct(b64(kUrl)), kUrl},
      {"code is taken undecoded, form rules", "https://h.example.org/?code=AB%2BC+D", "AB+C D"},
      {"token", "https://h.example.org/?token=MTK9A", "MTK9A"},
      {"present but empty", "https://h.example.org/?code=", ""},
      {"go segment", "https://ujian.orvanel.sch.id/s/go/MTK9A/extra", "MTK9A"},
      {"go segment decoded", "https://ujian.orvanel.sch.id/go/" + b64("TALVAB12CD34"),
       "TALVAB12CD34"},
      {"go as last segment", "https://ujian.orvanel.sch.id/go", std::nullopt},
      {"nothing", kFormUrl, std::nullopt},
  };
  const ExamInputSettings s = settings();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto url = parseWebUrl(c.url);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(extractTokenFromServerUrl(*url, s), c.token);
  }
}

TEST(ExamInputDecoding, SettingsFromBuildConfig) {
  AppConfig config = AppConfig::fromBuildSettings();
  config.serverHost = "Ujian.Example.SCH.ID";
  config.schoolDomain = "example.sch.id";
  const ExamInputSettings s = ExamInputSettings::fromConfig(config);
  ASSERT_EQ(s.linkPrefixes.size(), config.inputLinkHosts.size() + 2);
  EXPECT_TRUE(s.linkPrefixes.front().endsWith('/'));
  EXPECT_EQ(s.linkPrefixes.at(s.linkPrefixes.size() - 2), "ujian.example.sch.id");
  EXPECT_EQ(s.linkPrefixes.back(), "example.sch.id");
  EXPECT_EQ(s.xorKey.size(), 8);
  // Build settings: the scheme-less form of the exam server's own links is recognised.
  EXPECT_TRUE(looksLikeDomainUrl("ujian.example.sch.id", s));
}

}  // namespace
}  // namespace orv
