// Cost of one navigation decision, as the exam screen pays it for every request of the page.
#include <benchmark/benchmark.h>

#include <QString>
#include <QUrl>

#include "app/core/app_config.h"
#include "app/core/services/navigation_policy.h"

namespace {

const orv::NavigationLists& lists() {
  static const auto l = orv::NavigationLists::fromConfig(orv::AppConfig::fromBuildSettings());
  return l;
}

const QStringList kSession{QStringLiteral("exam.example.org"),
                           QStringLiteral(" Quiz.Example.NET ")};

// A typical mix: the form, its content hosts, a search, a blocked site, an unlisted host.
const char* const kUrls[] = {
    "https://docs.google.com/forms/d/e/1FAIpQLSf/viewform?usp=sf_link",
    "https://www.gstatic.com/_/freebird/_/js/k=freebird.v.en.x.O/am=AAA",
    "https://www.google.com/search?q=jawaban+soal+nomor+3",
    "https://www.youtube.com/watch?v=dQw4w9WgXcQ",
    "https://cdn.exam.example.org/assets/app.js",
    "https://wikipedia.org/wiki/Fotosintesis",
    "about:blank",
};

void BM_DecideParsedUrl(benchmark::State& state) {
  const QUrl url(QString::fromUtf8(kUrls[state.range(0)]));
  for (auto _ : state) benchmark::DoNotOptimize(orv::isDomainAllowed(url, kSession, lists()));
  state.SetLabel(kUrls[state.range(0)]);
}
BENCHMARK(BM_DecideParsedUrl)->DenseRange(0, std::size(kUrls) - 1);

// Including parsing the address text, for orvctl and logs.
void BM_ParseAndDecideMix(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    const QUrl url(QString::fromUtf8(kUrls[i++ % std::size(kUrls)]));
    benchmark::DoNotOptimize(orv::isDomainAllowed(url, kSession, lists()));
  }
}
BENCHMARK(BM_ParseAndDecideMix);

}  // namespace
