#include "host/common/key_decision.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "host/common/lockdown_state.h"

namespace orv::host {
namespace {

constexpr uint32_t kLetterA = 'A';
constexpr uint32_t kCtrl = 0xA2;  // VK_LCONTROL: a modifier's own event

struct KeyCase {
  const char* name;
  KeyEvent event;
  HeldKeys held;
  bool exitChordClosed;
  KeyDecision expected;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

constexpr HeldKeys kNone{};
constexpr HeldKeys kCtrlHeld{.ctrl = true};
constexpr HeldKeys kCtrlShift{.ctrl = true, .shift = true};
constexpr HeldKeys kWinHeld{.win = true};
constexpr HeldKeys kExitChord{.ctrl = true, .chord1 = true, .chord2 = true};
constexpr HeldKeys kExitChordAlt{.ctrl = true, .alt = true, .chord1 = true, .chord2 = true};
constexpr HeldKeys kExitChordShift{.ctrl = true, .shift = true, .chord1 = true, .chord2 = true};
constexpr HeldKeys kMasterChord{
    .ctrl = true, .alt = true, .shift = true, .chord1 = true, .chord2 = true};
constexpr HeldKeys kLettersNoCtrl{.alt = true, .shift = true, .chord1 = true, .chord2 = true};
constexpr HeldKeys kOneLetter{.ctrl = true, .alt = true, .shift = true, .chord1 = true};

using D = KeyDecision;

const KeyCase kCases[] = {
    {"AltTab", {vk::kTab, true}, kNone, false, D::Swallow},
    {"AltEsc", {vk::kEscape, true}, kNone, false, D::Swallow},
    {"AltF4", {vk::kF4, true}, kNone, false, D::Swallow},
    {"AltSpace", {vk::kSpace, true}, kNone, false, D::Swallow},
    {"CtrlEsc", {vk::kEscape, false}, kCtrlHeld, false, D::Swallow},
    {"CtrlShiftEsc", {vk::kEscape, false}, kCtrlShift, false, D::Swallow},
    {"LeftWinKey", {vk::kLeftWin, false}, kNone, false, D::Swallow},
    {"RightWinKey", {vk::kRightWin, false}, kNone, false, D::Swallow},
    {"LetterWhileWinHeld", {kLetterA, false}, kWinHeld, false, D::Swallow},
    {"TabWhileWinHeld", {vk::kTab, false}, kWinHeld, false, D::Swallow},
    {"ApplicationsKey", {vk::kApps, false}, kNone, false, D::Swallow},
    {"PlainTab", {vk::kTab, false}, kNone, false, D::Pass},
    {"PlainSpace", {vk::kSpace, false}, kNone, false, D::Pass},
    {"PlainF4", {vk::kF4, false}, kNone, false, D::Pass},
    {"PlainEsc", {vk::kEscape, false}, kNone, false, D::Pass},
    {"PlainLetter", {kLetterA, false}, kNone, false, D::Pass},
    // Ctrl alone does not make Tab or F4 a chord; only the event's own Alt flag does.
    {"CtrlTab", {vk::kTab, false}, kCtrlHeld, false, D::Pass},
    {"AltFlagOnLetter", {kLetterA, true}, kNone, false, D::Pass},
    {"ExitChord", {vk::kChord2, false}, kExitChord, false, D::ExitChord},
    {"ExitChordClosed", {vk::kChord2, false}, kExitChord, true, D::RefusedChord},
    {"ExitChordWithAlt", {vk::kChord2, false}, kExitChordAlt, false, D::ExitChord},
    {"ExitChordWithShift", {vk::kChord2, false}, kExitChordShift, false, D::ExitChord},
    {"ExitChordWithAltClosed", {vk::kChord2, false}, kExitChordAlt, true, D::RefusedChord},
    {"MasterChord", {vk::kChord2, false}, kMasterChord, false, D::MasterChord},
    {"MasterChordIgnoresLock", {vk::kChord2, false}, kMasterChord, true, D::MasterChord},
    // Held chords trigger on any further key, its release and the modifiers' own events.
    {"ExitChordPlusLetter", {kLetterA, false}, kExitChord, false, D::ExitChord},
    {"ExitChordPlusCtrlEvent", {kCtrl, false}, kExitChord, false, D::ExitChord},
    {"MasterChordPlusTab", {vk::kTab, true}, kMasterChord, true, D::MasterChord},
    // A closed exit chord swallows even keys that would otherwise pass.
    {"ClosedChordPlusLetter", {kLetterA, false}, kExitChord, true, D::RefusedChord},
    {"LettersWithoutCtrl", {vk::kChord2, false}, kLettersNoCtrl, false, D::Pass},
    {"OneLetterOnly", {vk::kChord1, false}, kOneLetter, false, D::Pass},
    // The chord wins over the Windows-key filter.
    {"MasterChordWhileWinHeld",
     {vk::kLeftWin, false},
     {.ctrl = true, .alt = true, .shift = true, .win = true, .chord1 = true, .chord2 = true},
     false,
     D::MasterChord},
};

class KeyDecisionTest : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecisionTest, Decides) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(DecideKey(c.event, c.held, c.exitChordClosed), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyDecisionTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                           return std::string(info.param.name);
                         });

// The hook feeds every event to the tracker, then decides on it with the tracked keys.
struct SequenceCase {
  const char* name;
  std::vector<std::pair<uint32_t, bool>> events;  // (key, down); the last one is decided
  bool exitChordClosed;
  KeyDecision last;
};
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

constexpr uint32_t kLCtrl = vk::kLeftControl;
constexpr uint32_t kRCtrl = vk::kRightControl;
constexpr uint32_t k1 = vk::kChord1;
constexpr uint32_t k2 = vk::kChord2;

const SequenceCase kSequences[] = {
    {"ChordFiresOnTheLastKeyDown", {{kLCtrl, true}, {k1, true}, {k2, true}}, false, D::ExitChord},
    {"ClosedChordSwallowsItsLastKey",
     {{kLCtrl, true}, {k1, true}, {k2, true}},
     true,
     D::RefusedChord},
    // The releases under the lock were swallowed; they still count, so typing goes on.
    {"AfterLockedChordAndReleaseLettersPass",
     {{kLCtrl, true},
      {k1, true},
      {k2, true},
      {k2, false},
      {k1, false},
      {kLCtrl, false},
      {kLetterA, true}},
     true,
     D::Pass},
    {"AfterLockedChordAndReleaseUnlockedKeyPasses",
     {{kLCtrl, true},
      {k1, true},
      {k2, true},
      {k2, false},
      {k1, false},
      {kLCtrl, false},
      {kLetterA, true}},
     false,
     D::Pass},
    {"ReleasingOneLetterEndsTheChord",
     {{kLCtrl, true}, {k1, true}, {k2, true}, {k2, false}},
     false,
     D::Pass},
    {"GenericCtrlCodeReleasesToo",
     {{vk::kControl, true}, {vk::kControl, false}, {vk::kEscape, true}},
     false,
     D::Pass},
    {"OtherCtrlStillHeld",
     {{kLCtrl, true}, {kRCtrl, true}, {kLCtrl, false}, {vk::kEscape, true}},
     false,
     D::Swallow},
    {"MasterChordSidedModifiers",
     {{kRCtrl, true}, {vk::kRightMenu, true}, {vk::kLeftShift, true}, {k1, true}, {k2, true}},
     true,
     D::MasterChord},
    {"WinHeldSwallowsLetters", {{vk::kLeftWin, true}, {kLetterA, true}}, false, D::Swallow},
    {"WinReleasedLettersPass",
     {{vk::kRightWin, true}, {vk::kRightWin, false}, {kLetterA, true}},
     false,
     D::Pass},
};

class KeySequenceTest : public testing::TestWithParam<SequenceCase> {};

TEST_P(KeySequenceTest, DecidesOnTheTrackedKeys) {
  const SequenceCase& c = GetParam();
  KeyTracker keys;
  KeyDecision decision = D::Pass;
  for (const auto& [key, down] : c.events) {
    keys.Update(key, down);
    decision = DecideKey({key, false}, keys.Held(), c.exitChordClosed);
  }
  EXPECT_EQ(decision, c.last);
}

INSTANTIATE_TEST_SUITE_P(Sequences, KeySequenceTest, testing::ValuesIn(kSequences),
                         [](const testing::TestParamInfo<SequenceCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(KeyTrackerTest, ResetForgetsEveryKey) {
  KeyTracker keys;
  for (uint32_t key : {kLCtrl, vk::kLeftMenu, vk::kLeftShift, vk::kLeftWin, k1, k2}) {
    keys.Update(key, true);
  }
  keys.Reset();
  const HeldKeys held = keys.Held();
  EXPECT_FALSE(held.ctrl || held.alt || held.shift || held.win || held.chord1 || held.chord2);
}

// The module hears of a refused chord once per holding, however many events the holding
// brings (further keys, auto-repeat, releases), and again when the chord is pressed anew.
TEST(RefusedChordNoticeTest, ReportsTheFirstRefusedEventOfEachHolding) {
  const std::vector<std::pair<uint32_t, bool>> events = {
      {kLCtrl, true}, {k1, true}, {k2, true},  {k2, true},  {kLetterA, true}, {kLetterA, false},
      {k2, false},    {k2, true}, {k2, false}, {k1, false}, {kLCtrl, false}};
  KeyTracker keys;
  RefusedChordNotice notice;
  std::vector<size_t> reported;
  int swallowed = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    keys.Update(events[i].first, events[i].second);
    const KeyDecision d = DecideKey({events[i].first, false}, keys.Held(), true);
    if (Swallows(d)) ++swallowed;
    if (notice.Report(d)) reported.push_back(i);
  }
  EXPECT_EQ(reported, (std::vector<size_t>{2, 7})) << "the chord's completion, then its repress";
  EXPECT_EQ(swallowed, 5) << "every event while the chord is held";
}

TEST(ExitChordClosedTest, EitherFlagClosesIt) {
  for (const bool locked : {false, true}) {
    for (const bool coded : {false, true}) {
      LockdownState state;
      state.exitLocked = locked;
      state.exitCodeRequired = coded;
      EXPECT_EQ(ExitChordClosed(state), locked || coded) << locked << coded;
    }
  }
}

}  // namespace
}  // namespace orv::host
