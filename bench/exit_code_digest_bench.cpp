// Cost of the exit-code digest that the session cache stores instead of the code: one
// PBKDF2-HMAC-SHA-256 with 120,000 iterations per save or check.
#include <benchmark/benchmark.h>

#include "app/core/models/exit_code_digest.h"

namespace {

void BM_MakeExitCodeDigest(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(orv::makeExitCodeDigest("RAHASIA77"));
}
void BM_VerifyExitCodeDigest(benchmark::State& state) {
  const QString digest = orv::makeExitCodeDigest("RAHASIA77");
  for (auto _ : state) benchmark::DoNotOptimize(orv::verifyExitCodeDigest("rahasia77", digest));
}

BENCHMARK(BM_MakeExitCodeDigest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyExitCodeDigest)->Unit(benchmark::kMillisecond);

}  // namespace
