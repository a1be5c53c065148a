// Decoding cost per exam input: a typed code, a pasted URL, a two-layer Base64 link and the
// deepest input the decoder follows (every level a different encoding, stacked layers,
// nine levels).
#include <benchmark/benchmark.h>

#include <QUrl>
#include <algorithm>

#include "app/core/app_config.h"
#include "app/core/services/exam_input_decoder.h"

namespace {

using namespace orv;

const ExamInputSettings& settings() {
  static const ExamInputSettings s = ExamInputSettings::fromConfig(AppConfig::fromBuildSettings());
  return s;
}

QString b64(const QString& s) { return QString::fromLatin1(s.toUtf8().toBase64()); }
QString hex(const QString& s) { return QString::fromLatin1(s.toUtf8().toHex()); }
QString reversed(QString s) {
  std::reverse(s.begin(), s.end());
  return s;
}
QString xorB64(const QString& s) {
  const QByteArray key = settings().xorKey;
  QByteArray b = s.toUtf8();
  for (qsizetype i = 0; i < b.size(); ++i) b[i] = char(b[i] ^ key[i % key.size()]);
  return QString::fromLatin1(b.toBase64());
}

const QString kUrl = QStringLiteral("https://docs.google.com/forms/d/e/1FAIpQLSf/viewform");

// Nesting to the depth limit: every encoded layer decodes to a wrapper (app link, JSON, link
// with a payload parameter) that holds the next encoded layer. The comments give the
// recursion depth at which each part is decoded; 8 is the deepest the decoder goes.
QString pct(const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }
QString deepestInput() {
  QString t = "cbt://" + pct(kUrl);                                    // 8: app link
  t = hex(t);                                                          // 7: hexadecimal
  t = "https://link.example.org/r?data=" + pct(t);                     // 6: wrapped
  t = reversed(b64(t));                                                // 5: reversed
  t = QStringLiteral(R"({"exam_url":"%1","exit_code":"K9"})").arg(t);  // 4: JSON
  t = xorB64(t);                                                       // 3: XOR
  t = "exam://" + pct(t);                                              // 2: app link
  t = b64(b64(t));                                                     // 1: 2 layers
  return "ENC:" + t;                                                   // 0: prefix
}

void run(benchmark::State& state, const QString& input, const QString& expected) {
  const QString got = decodeExamInput(input, settings()).value;
  if (got != expected) {
    static std::string message;
    message = "decoded to " + got.left(120).toStdString();
    state.SkipWithError(message.c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(decodeExamInput(input, settings()));
  state.counters["input_chars"] = double(input.size());
}

void BM_ShortCode(benchmark::State& state) { run(state, "ABC12", "ABC12"); }
void BM_HttpsUrl(benchmark::State& state) { run(state, kUrl, kUrl); }
void BM_TwoLayerBase64Url(benchmark::State& state) { run(state, b64(b64(kUrl)), kUrl); }
void BM_DeepestNesting(benchmark::State& state) { run(state, deepestInput(), kUrl); }
// A long text that looks encoded at every step and never decodes to anything meaningful.
void BM_UndecodableLongBase64(benchmark::State& state) {
  QString t = QStringLiteral("KODE-UJIAN-TANPA-ARTI-").repeated(20);
  for (int i = 0; i < 7; ++i) t = b64(t);
  run(state, t, t);
}

BENCHMARK(BM_ShortCode);
BENCHMARK(BM_HttpsUrl);
BENCHMARK(BM_TwoLayerBase64Url);
BENCHMARK(BM_DeepestNesting);
BENCHMARK(BM_UndecodableLongBase64);

}  // namespace
