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
// Modifiers: the generic code and the sided codes a low-level hook reports.
inline constexpr uint32_t kShift = 0x10;
inline constexpr uint32_t kControl = 0x11;
inline constexpr uint32_t kMenu = 0x12;  // Alt
inline constexpr uint32_t kLeftShift = 0xA0;
inline constexpr uint32_t kRightShift = 0xA1;
inline constexpr uint32_t kLeftControl = 0xA2;
inline constexpr uint32_t kRightControl = 0xA3;
inline constexpr uint32_t kLeftMenu = 0xA4;
inline constexpr uint32_t kRightMenu = 0xA5;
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
  Pass,          // hand the event on
  Swallow,       // drop the event
  RefusedChord,  // Ctrl + both letters while the exit chord is closed: drop it, tell the module
  ExitChord,     // Ctrl + both letters, exit chord open: end the host
  MasterChord,   // Ctrl + Alt + Shift + both letters: end the host whatever the exit lock
};

// The chords are checked before any filtering, so holding one and pressing any further key
// still triggers it. Key-down and key-up are treated alike. `exitChordClosed`: see
// ExitChordClosed (lockdown_state.h).
constexpr KeyDecision DecideKey(KeyEvent event, HeldKeys held, bool exitChordClosed) noexcept {
  if (held.ctrl && held.chord1 && held.chord2) {
    if (held.alt && held.shift) return KeyDecision::MasterChord;
    return exitChordClosed ? KeyDecision::RefusedChord : KeyDecision::ExitChord;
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

constexpr bool Swallows(KeyDecision d) noexcept {
  return d == KeyDecision::Swallow || d == KeyDecision::RefusedChord;
}

// Every event while a refused chord is held is refused; the module hears of it once per
// holding, at the first of them.
class RefusedChordNotice {
 public:
  // True when this decision should be reported.
  constexpr bool Report(KeyDecision d) noexcept {
    const bool refused = d == KeyDecision::RefusedChord;
    const bool first = refused && !holding_;
    holding_ = refused;
    return first;
  }

 private:
  bool holding_ = false;
};

// The keys held, as the events seen so far say. A swallowed event never reaches the system's
// key state, so that state would keep a key "held" whose release was swallowed; this record
// is fed every event, swallowed or not, and a release always clears its key.
class KeyTracker {
 public:
  // `down` false for a release. Call before deciding on the event, so the decision sees the
  // keys as they are once this event has happened.
  constexpr void Update(uint32_t vkCode, bool down) noexcept {
    const uint16_t bit = BitOf(vkCode);
    if (bit == 0) return;
    held_ = down ? static_cast<uint16_t>(held_ | bit) : static_cast<uint16_t>(held_ & ~bit);
  }
  constexpr void Reset() noexcept { held_ = 0; }

  constexpr HeldKeys Held() const noexcept {
    return {.ctrl = Any(kLeftCtrlBit | kRightCtrlBit),
            .alt = Any(kLeftAltBit | kRightAltBit),
            .shift = Any(kLeftShiftBit | kRightShiftBit),
            .win = Any(kLeftWinBit | kRightWinBit),
            .chord1 = Any(kChord1Bit),
            .chord2 = Any(kChord2Bit)};
  }

 private:
  static constexpr uint16_t kLeftCtrlBit = 1 << 0;
  static constexpr uint16_t kRightCtrlBit = 1 << 1;
  static constexpr uint16_t kLeftAltBit = 1 << 2;
  static constexpr uint16_t kRightAltBit = 1 << 3;
  static constexpr uint16_t kLeftShiftBit = 1 << 4;
  static constexpr uint16_t kRightShiftBit = 1 << 5;
  static constexpr uint16_t kLeftWinBit = 1 << 6;
  static constexpr uint16_t kRightWinBit = 1 << 7;
  static constexpr uint16_t kChord1Bit = 1 << 8;
  static constexpr uint16_t kChord2Bit = 1 << 9;

  // A generic modifier code counts as its left key, so its release clears what its press set.
  static constexpr uint16_t BitOf(uint32_t vkCode) noexcept {
    switch (vkCode) {
      case vk::kControl:
      case vk::kLeftControl:
        return kLeftCtrlBit;
      case vk::kRightControl:
        return kRightCtrlBit;
      case vk::kMenu:
      case vk::kLeftMenu:
        return kLeftAltBit;
      case vk::kRightMenu:
        return kRightAltBit;
      case vk::kShift:
      case vk::kLeftShift:
        return kLeftShiftBit;
      case vk::kRightShift:
        return kRightShiftBit;
      case vk::kLeftWin:
        return kLeftWinBit;
      case vk::kRightWin:
        return kRightWinBit;
      default:
        break;
    }
    if (vkCode == vk::kChord1) return kChord1Bit;
    if (vkCode == vk::kChord2) return kChord2Bit;
    return 0;
  }
  constexpr bool Any(uint16_t bits) const noexcept { return (held_ & bits) != 0; }

  uint16_t held_ = 0;
};

}  // namespace orv::host
