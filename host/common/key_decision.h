// What the lockdown does with one keyboard event, given the keys physically held. Pure and
// allocation-free: the keyboard hook runs it for every key event of the desktop.
#pragma once

#include <cstdint>

#include "orv/build_settings.h"

namespace orv::host {

// Windows virtual-key codes; the X11 host maps its key symbols onto the same codes.
namespace vk {
inline constexpr uint32_t kTab = 0x09;
inline constexpr uint32_t kEscape = 0x1B;
inline constexpr uint32_t kSpace = 0x20;
inline constexpr uint32_t kLeftWin = 0x5B;
inline constexpr uint32_t kRightWin = 0x5C;
inline constexpr uint32_t kApps = 0x5D;
inline constexpr uint32_t kF4 = 0x73;
// Letter keys have the code of their upper-case ASCII letter.
inline constexpr uint32_t kChord1 = static_cast<uint32_t>(build::kChordLetter1);
inline constexpr uint32_t kChord2 = static_cast<uint32_t>(build::kChordLetter2);
}  // namespace vk

// Physical key state at the moment of the event (either Windows key counts as `win`).
struct HeldKeys {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool win = false;
  bool chord1 = false;
  bool chord2 = false;
};

struct KeyEvent {
  uint32_t vkCode = 0;
  // The Alt-down flag the event itself carries (LLKHF_ALTDOWN), not the physical Alt state.
  bool altDown = false;
};

enum class KeyDecision : uint8_t {
  Pass,         // hand the event on
  Swallow,      // drop the event
  ExitChord,    // Ctrl + both letters, exit lock off: end the host
  MasterChord,  // Ctrl + Alt + Shift + both letters: end the host whatever the exit lock
};

// The chords are checked before any filtering, so holding one and pressing any further key
// still triggers it. Key-down and key-up are treated alike.
constexpr KeyDecision DecideKey(KeyEvent event, HeldKeys held, bool exitLocked) noexcept {
  if (held.ctrl && held.chord1 && held.chord2) {
    if (held.alt && held.shift) return KeyDecision::MasterChord;
    return exitLocked ? KeyDecision::Swallow : KeyDecision::ExitChord;
  }
  if (held.win || event.vkCode == vk::kLeftWin || event.vkCode == vk::kRightWin) {
    return KeyDecision::Swallow;
  }
  switch (event.vkCode) {
    case vk::kTab:
    case vk::kSpace:
    case vk::kF4:
      return event.altDown ? KeyDecision::Swallow : KeyDecision::Pass;
    case vk::kEscape:
      return (event.altDown || held.ctrl) ? KeyDecision::Swallow : KeyDecision::Pass;
    case vk::kApps:
      return KeyDecision::Swallow;
    default:
      return KeyDecision::Pass;
  }
}

constexpr bool EndsHost(KeyDecision d) noexcept {
  return d == KeyDecision::ExitChord || d == KeyDecision::MasterChord;
}

}  // namespace orv::host
