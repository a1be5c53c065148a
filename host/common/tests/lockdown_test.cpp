#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "host/common/lockdown_policies.h"
#include "host/common/lockdown_state.h"

namespace orv::host {
namespace {

using Key = std::tuple<Hive, std::string, std::string>;

// A registry held in a map; a missing key path cannot be opened for deletion, as on Windows.
class MapRegistry final : public PolicyRegistry {
 public:
  void SetDword(Hive hive, std::string_view key, std::string_view name, uint32_t data) override {
    keys.insert({hive, std::string(key)});
    values[{hive, std::string(key), std::string(name)}] = data;
  }
  void DeleteValue(Hive hive, std::string_view key, std::string_view name) override {
    if (!keys.contains({hive, std::string(key)})) return;
    values.erase({hive, std::string(key), std::string(name)});
  }
  std::set<std::pair<Hive, std::string>> keys;
  std::map<Key, uint32_t> values;
};

// Records the platform steps in order; hooks get distinct fake handles.
class RecordingPlatform final : public LockdownPlatform {
 public:
  NativeHandle InstallKeyboardHook() override {
    steps.push_back("installKeyboardHook");
    return refuseHooks ? nullptr : NextHandle();
  }
  void RemoveKeyboardHook(NativeHandle) override { steps.push_back("removeKeyboardHook"); }
  NativeHandle InstallForegroundHook() override {
    steps.push_back("installForegroundHook");
    return refuseHooks ? nullptr : NextHandle();
  }
  void RemoveForegroundHook(NativeHandle) override { steps.push_back("removeForegroundHook"); }
  void StartGuard(NativeHandle) override { steps.push_back("startGuard"); }
  void StopGuard(NativeHandle) override { steps.push_back("stopGuard"); }
  void PlaceWindow(NativeHandle) override { steps.push_back("placeWindow"); }
  void HideTaskbars() override {
    steps.push_back("hideTaskbars");
    taskbarsHidden = true;
  }
  void ShowTaskbars() override {
    steps.push_back("showTaskbars");
    taskbarsHidden = false;
  }
  PolicyRegistry& Registry() override {
    steps.push_back("registry");
    return registry;
  }
  void ArmRestoreAtLogon() override { steps.push_back("armRestore"); }
  void DisarmRestoreAtLogon() override { steps.push_back("disarmRestore"); }

  NativeHandle NextHandle() { return reinterpret_cast<NativeHandle>(++handles); }

  std::vector<std::string> steps;
  MapRegistry registry;
  bool taskbarsHidden = false;
  bool refuseHooks = false;
  uintptr_t handles = 0x100;
};

const NativeHandle kWindow = reinterpret_cast<NativeHandle>(0x42);

class LockdownTest : public testing::Test {
 protected:
  LockdownState state;
  RecordingPlatform platform;
};

TEST_F(LockdownTest, ApplyRunsEveryStepInOrder) {
  ApplyLockdown(state, platform, kWindow);
  EXPECT_EQ(platform.steps,
            (std::vector<std::string>{"installKeyboardHook", "installForegroundHook", "startGuard",
                                      "placeWindow", "hideTaskbars", "armRestore", "registry"}));
  EXPECT_TRUE(state.active);
  EXPECT_EQ(state.mainWindow, kWindow);
  EXPECT_NE(state.keyboardHook, nullptr);
  EXPECT_NE(state.foregroundHook, nullptr);
  EXPECT_EQ(platform.registry.values.size(), 11u);
  EXPECT_EQ(
      platform.registry.values.at(
          {Hive::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\PushNotifications",
           "ToastEnabled"}),
      0u);
}

TEST_F(LockdownTest, RepeatedApplyInstallsHooksOnceAndReassertsTheRest) {
  ApplyLockdown(state, platform, kWindow);
  const NativeHandle keyboard = state.keyboardHook;
  platform.steps.clear();
  ApplyLockdown(state, platform, kWindow);
  EXPECT_EQ(platform.steps, (std::vector<std::string>{"startGuard", "placeWindow", "hideTaskbars",
                                                      "armRestore", "registry"}));
  EXPECT_EQ(state.keyboardHook, keyboard);
}

TEST_F(LockdownTest, RefusedHooksAreTriedAgainByTheNextApply) {
  platform.refuseHooks = true;
  ApplyLockdown(state, platform, kWindow);
  EXPECT_EQ(state.keyboardHook, nullptr);
  EXPECT_TRUE(state.active);
  platform.refuseHooks = false;
  platform.steps.clear();
  ApplyLockdown(state, platform, kWindow);
  EXPECT_EQ(platform.steps[0], "installKeyboardHook");
  EXPECT_EQ(platform.steps[1], "installForegroundHook");
  EXPECT_NE(state.keyboardHook, nullptr);
}

TEST_F(LockdownTest, ApplyWithoutWindowChangesNothing) {
  ApplyLockdown(state, platform, nullptr);
  EXPECT_TRUE(platform.steps.empty());
  EXPECT_FALSE(state.active);
}

TEST_F(LockdownTest, ReleaseUndoesEverythingAndKeepsTheExitLock) {
  state.exitLocked = true;
  ApplyLockdown(state, platform, kWindow);
  platform.steps.clear();
  ReleaseLockdown(state, platform);
  EXPECT_EQ(platform.steps,
            (std::vector<std::string>{"removeKeyboardHook", "removeForegroundHook", "stopGuard",
                                      "registry", "disarmRestore", "showTaskbars"}));
  EXPECT_FALSE(state.active);
  EXPECT_EQ(state.mainWindow, nullptr);
  EXPECT_EQ(state.keyboardHook, nullptr);
  EXPECT_EQ(state.foregroundHook, nullptr);
  EXPECT_TRUE(state.exitLocked);
  EXPECT_FALSE(platform.taskbarsHidden);
}

// The end state of one release, two releases and a release that never saw an apply is the
// same: only ToastEnabled = 1 is left, and values set before (by an administrator or by a
// crashed run) are gone.
TEST_F(LockdownTest, ReleaseEndStateIsTheSameHoweverOftenItRuns) {
  auto endState = [](int applies, int releases) {
    LockdownState s;
    RecordingPlatform p;
    p.registry.SetDword(Hive::CurrentUser,
                        "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                        "DisableTaskMgr", 1);
    p.registry.SetDword(Hive::LocalMachine,
                        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer",
                        "NoClose", 1);
    p.registry.SetDword(Hive::CurrentUser,
                        "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                        "SomethingElse", 7);
    p.HideTaskbars();
    for (int i = 0; i < applies; ++i) ApplyLockdown(s, p, kWindow);
    for (int i = 0; i < releases; ++i) ReleaseLockdown(s, p);
    return std::make_pair(p.registry.values, p.taskbarsHidden);
  };
  const auto once = endState(1, 1);
  EXPECT_EQ(
      once.first,
      (std::map<Key, uint32_t>{
          {{Hive::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
            "SomethingElse"},
           7},
          {{Hive::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\PushNotifications",
            "ToastEnabled"},
           1}}));
  EXPECT_FALSE(once.second);
  EXPECT_EQ(endState(1, 2), once);
  EXPECT_EQ(endState(0, 1), once);
  EXPECT_EQ(endState(3, 1), once);
}

TEST_F(LockdownTest, SecondReleaseTouchesNoHandle) {
  ApplyLockdown(state, platform, kWindow);
  ReleaseLockdown(state, platform);
  platform.steps.clear();
  ReleaseLockdown(state, platform);
  EXPECT_EQ(platform.steps,
            (std::vector<std::string>{"registry", "disarmRestore", "showTaskbars"}));
}

TEST_F(LockdownTest, ApplyAfterReleaseInstallsTheHooksAgain) {
  ApplyLockdown(state, platform, kWindow);
  ReleaseLockdown(state, platform);
  platform.steps.clear();
  ApplyLockdown(state, platform, kWindow);
  EXPECT_EQ(platform.steps[0], "installKeyboardHook");
  EXPECT_TRUE(state.active);
  EXPECT_EQ(platform.registry.values.size(), 11u);
}

}  // namespace
}  // namespace orv::host
