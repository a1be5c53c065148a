// Cost of one navigation decision, as the screens pay it for every navigation, and of one
// request decision, as the profile's interceptor pays it for every request of the pages
// (goal: at most 5 µs a request).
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

// The interceptor's decision, on the URL the engine hands it (already parsed).
const char* const kRequests[] = {
    "https://www.gstatic.com/_/freebird/_/js/k=freebird.v.en.x.O/am=AAA",
    "https://fonts.gstatic.com/s/roboto/v30/KFOmCnqEu92Fr1Mu4mxK.woff2",
    "https://docs.google.com/forms/d/e/1FAIpQLSf/formResponse",
    "https://docs.google.com/document/d/1/edit",
    "wss://gemini.google.com/_/BardChatUi/ws",
    "https://cdn.exam.example.org/assets/app.js",
    "data:image/png;base64,iVBORw0KGgo=",
};

void BM_DecideRequest(benchmark::State& state) {
  const QUrl url(QString::fromUtf8(kRequests[state.range(0)]));
  const auto policy =
      state.range(1) ? orv::SubresourcePolicy::AllowList : orv::SubresourcePolicy::BlockList;
  for (auto _ : state) benchmark::DoNotOptimize(orv::decideRequest(url, policy, kSession, lists()));
  state.SetLabel(std::string(state.range(1) ? "allow-list " : "block-list ") +
                 kRequests[state.range(0)]);
}
BENCHMARK(BM_DecideRequest)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(kRequests) - 1, 1), {0, 1}});

}  // namespace
