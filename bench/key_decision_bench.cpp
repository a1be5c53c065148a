// Cost of the keyboard hook's decision per key event, over a mix of held-key states and keys
// (passes, swallows, the locked exit chord).
#include <benchmark/benchmark.h>

#include <array>

#include "host/common/key_decision.h"

namespace {

using orv::host::DecideKey;
using orv::host::HeldKeys;
using orv::host::KeyEvent;
namespace vk = orv::host::vk;

struct Event {
  KeyEvent key;
  HeldKeys held;
};

const std::array<Event, 8> kEvents = {{
    {{'A', false}, {}},
    {{vk::kTab, true}, {.alt = true}},
    {{vk::kEscape, false}, {.ctrl = true}},
    {{vk::kLeftWin, false}, {.win = true}},
    {{vk::kSpace, false}, {}},
    {{vk::kChord2, false}, {.ctrl = true, .chord1 = true, .chord2 = true}},
    {{vk::kF4, false}, {.shift = true}},
    {{vk::kApps, false}, {}},
}};

void BM_DecideKey(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    const Event& e = kEvents[i++ & 7];
    benchmark::DoNotOptimize(DecideKey(e.key, e.held, /*exitLocked=*/true));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecideKey);

}  // namespace
