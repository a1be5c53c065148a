// The second witness of a completed chord: the keys the hook's own record counts as held,
// checked against what the system says at that moment.
#pragma once

#include "host/common/key_decision.h"

namespace orv::host::win {

constexpr bool CompletesChord(HeldKeys held) noexcept {
  return held.ctrl && held.chord1 && held.chord2;
}

// A modifier counts only when the record and the system both hold it. The record alone goes
// stale when releases happen where the hook sees nothing (the secure desktop); the system
// alone misses presses the hook swallowed. The letters stay as the record has them.
constexpr HeldKeys ConfirmModifiers(HeldKeys recorded, HeldKeys system) noexcept {
  recorded.ctrl = recorded.ctrl && system.ctrl;
  recorded.alt = recorded.alt && system.alt;
  recorded.shift = recorded.shift && system.shift;
  return recorded;
}

}  // namespace orv::host::win
