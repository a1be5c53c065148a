// Cost of the standard codec on the messages the security channel carries, and on a large
// nested value such as a diagnostics payload.
#include <benchmark/benchmark.h>

#include <string>

#include "orv/standard_codec.h"

namespace {

orv::MethodCall violationCall() {
  return {"onSecurityViolation",
          orv::Value(orv::ValueMap{{"reason", "Mencoba mengunci layar atau Ctrl+Alt+Del"}})};
}

// 200 log entries, each a map of strings, numbers and a small list: about 40 KB encoded.
orv::Value largeNestedValue() {
  orv::ValueList entries;
  for (int i = 0; i < 200; ++i) {
    entries.push_back(orv::Value(orv::ValueMap{
        {"timestamp_ms", int64_t{1718000000000} + i},
        {"category", "EXAM_START"},
        {"message", "Ujian Matematika – kelas 9 ✓ percobaan ke-" + std::to_string(i)},
        {"details", orv::Value(orv::ValueMap{
                        {"attempt", int32_t{i}},
                        {"ratio", i / 7.0},
                        {"hosts", orv::Value(orv::ValueList{"docs.google.com", "forms.gle",
                                                            "accounts.google.com"})},
                        {"ok", i % 2 == 0}})},
    }));
  }
  return orv::Value(orv::ValueMap{{"entries", orv::Value(std::move(entries))}});
}

void BM_EncodeViolationCall(benchmark::State& state) {
  orv::MethodCall call = violationCall();
  for (auto _ : state) benchmark::DoNotOptimize(orv::encodeMethodCall(call));
}
BENCHMARK(BM_EncodeViolationCall);

void BM_DecodeViolationCall(benchmark::State& state) {
  orv::Bytes bytes = orv::encodeMethodCall(violationCall());
  for (auto _ : state) benchmark::DoNotOptimize(orv::decodeMethodCall(bytes));
}
BENCHMARK(BM_DecodeViolationCall);

void BM_RoundTripViolationCall(benchmark::State& state) {
  orv::MethodCall call = violationCall();
  for (auto _ : state) {
    orv::Bytes bytes = orv::encodeMethodCall(call);
    benchmark::DoNotOptimize(orv::decodeMethodCall(bytes));
  }
}
BENCHMARK(BM_RoundTripViolationCall);

void BM_EncodeLargeNested(benchmark::State& state) {
  orv::Value value = largeNestedValue();
  size_t bytes = 0;
  for (auto _ : state) {
    orv::Bytes encoded = orv::encodeValue(value);
    bytes = encoded.size();
    benchmark::DoNotOptimize(encoded);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["encoded_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeLargeNested);

void BM_DecodeLargeNested(benchmark::State& state) {
  orv::Bytes encoded = orv::encodeValue(largeNestedValue());
  for (auto _ : state) benchmark::DoNotOptimize(orv::decodeValue(encoded));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * encoded.size()));
}
BENCHMARK(BM_DecodeLargeNested);

}  // namespace
