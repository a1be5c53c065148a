#include "host/common/security_dispatcher.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::host {
namespace {

class RecordingActions final : public HostActions {
 public:
  void ApplyLockdown() override { calls.push_back("ApplyLockdown"); }
  void ReleaseLockdown() override { calls.push_back("ReleaseLockdown"); }
  void SetExitLocked(bool locked) override {
    calls.push_back(locked ? "SetExitLocked(true)" : "SetExitLocked(false)");
  }
  void SetExitCodeRequired(bool required) override {
    calls.push_back(required ? "SetExitCodeRequired(true)" : "SetExitCodeRequired(false)");
  }
  void WriteOverrideFile() override { calls.push_back("WriteOverrideFile"); }
  void ScheduleSessionWipe() override { calls.push_back("ScheduleSessionWipe"); }
  bool LaunchInstaller(const std::string& installer, const std::string& log) override {
    calls.push_back("LaunchInstaller(" + installer + "," + log + ")");
    return launchSucceeds;
  }
  void DeleteSessionMarker() override { calls.push_back("DeleteSessionMarker"); }
  void CloseMainWindow() override { calls.push_back("CloseMainWindow"); }
  void ExitProcessNow(int code) override {
    calls.push_back("ExitProcessNow(" + std::to_string(code) + ")");
  }
  void MaximizeVolume() override { calls.push_back("MaximizeVolume"); }
  bool HasMultipleMonitors() override {
    calls.push_back("HasMultipleMonitors");
    return multipleMonitors;
  }

  std::vector<std::string> calls;
  bool launchSucceeds = false;
  bool multipleMonitors = false;
};

struct Dispatched {
  std::vector<std::string> calls;  // host actions, with "reply" where the answer went out
  std::optional<MethodReply> reply;
  int replies = 0;
};

Dispatched Dispatch(RecordingActions& actions, const std::string& method,
                    const Value& arguments = Value()) {
  Dispatched out;
  actions.calls.clear();
  {
    MethodResult result([&](const uint8_t* data, size_t size) {
      ++out.replies;
      actions.calls.push_back("reply");
      out.reply = decodeReply(ByteView(data, size));
    });
    DispatchSecurityCall(actions, MethodCall{method, arguments}, result);
  }
  out.calls = actions.calls;
  return out;
}

Value Map(std::initializer_list<std::pair<Value, Value>> pairs) { return Value(ValueMap(pairs)); }

struct MethodCase {
  const char* method;
  Value arguments;
  std::vector<std::string> calls;
  Value reply;
};

// Every method answers once with success; extra keys and argument shapes change nothing.
TEST(SecurityDispatcherTest, EveryMethodRunsItsActionsAndAnswersOnce) {
  const Value extra = Map({{"emergencyOverride", true}, {"x", 1}});
  const MethodCase cases[] = {
      {"enableLockdown", Value(), {"ApplyLockdown", "reply"}, true},
      {"enableLockdown", extra, {"ApplyLockdown", "reply"}, true},
      {"disableLockdown", Value(), {"ReleaseLockdown", "reply"}, true},
      {"enableExamProcessGuard", Value(), {"ApplyLockdown", "reply"}, true},
      {"disableExamProcessGuard", Value(), {"reply"}, true},
      {"disableExamProcessGuard", extra, {"reply"}, true},
      {"writeProctorOverride", Value(), {"WriteOverrideFile", "reply"}, true},
      {"scheduleWebViewSessionWipe", Value(), {"ScheduleSessionWipe", "reply"}, true},
      {"exitApp",
       Value(),
       {"ReleaseLockdown", "DeleteSessionMarker", "reply", "CloseMainWindow"},
       true},
      {"exitApp",
       Map({{"emergencyOverride", true}}),
       {"ReleaseLockdown", "DeleteSessionMarker", "reply", "CloseMainWindow"},
       true},
      {"forceMaximumVolume", Value(), {"MaximizeVolume", "reply"}, true},
      {"isMultipleDisplaysConnected", Value(), {"HasMultipleMonitors", "reply"}, false},
  };
  for (const MethodCase& c : cases) {
    RecordingActions actions;
    const Dispatched d = Dispatch(actions, c.method, c.arguments);
    SCOPED_TRACE(c.method);
    EXPECT_EQ(d.calls, c.calls);
    EXPECT_EQ(d.replies, 1);
    ASSERT_TRUE(d.reply && d.reply->isSuccess());
    EXPECT_EQ(d.reply->value, c.reply);
  }
}

TEST(SecurityDispatcherTest, MonitorCountIsTheReply) {
  RecordingActions actions;
  actions.multipleMonitors = true;
  EXPECT_EQ(Dispatch(actions, "isMultipleDisplaysConnected").reply->value, Value(true));
}

// The module's environment monitor reads these two replies key by key.
TEST(SecurityDispatcherTest, EnvironmentProbesAnswerTheHostsFacts) {
  class Probing final : public HostActions {
   public:
    void ApplyLockdown() override {}
    void ReleaseLockdown() override {}
    void SetExitLocked(bool) override {}
    void SetExitCodeRequired(bool) override {}
    void WriteOverrideFile() override {}
    void ScheduleSessionWipe() override {}
    bool LaunchInstaller(const std::string&, const std::string&) override { return false; }
    void DeleteSessionMarker() override {}
    void CloseMainWindow() override {}
    void ExitProcessNow(int) override {}
    void MaximizeVolume() override {}
    bool HasMultipleMonitors() override { return false; }
    std::vector<std::string> ProcessNames() override { return {"explorer.exe", "AnyDesk.exe"}; }
    EnvironmentFacts ProbeEnvironment() override {
      return {true, "Microsoft Hv", {"Microsoft Corporation", "Virtual Machine"}, true, 2, 1};
    }
  } probing;
  RecordingActions plain;  // a host without probes (Linux) has nothing to tell
  auto reply = [](HostActions& a, const char* method) {
    std::optional<MethodReply> out;
    MethodResult result([&](const uint8_t* d, size_t n) { out = decodeReply(ByteView(d, n)); });
    DispatchSecurityCall(a, MethodCall{method, Value()}, result);
    return out;
  };
  EXPECT_EQ(reply(probing, "listProcesses")->value,
            Value(ValueList{Value("explorer.exe"), Value("AnyDesk.exe")}));
  EXPECT_EQ(reply(plain, "listProcesses")->value, Value(ValueList{}));
  EXPECT_EQ(reply(probing, "probeEnvironment")->value,
            Map({{Value("hypervisor_bit"), Value(true)},
                 {Value("hypervisor_vendor"), Value("Microsoft Hv")},
                 {Value("firmware"),
                  Value(ValueList{Value("Microsoft Corporation"), Value("Virtual Machine")})},
                 {Value("remote_session"), Value(true)},
                 {Value("session_protocol"), Value(int32_t(2))},
                 {Value("displays"), Value(int32_t(1))}}));
  EXPECT_EQ(reply(plain, "probeEnvironment")->value.boolAt("hypervisor_bit"), false);
}

// The two exit flags read their argument alike, each under its own key.
TEST(SecurityDispatcherTest, ExitFlagArgumentShapes) {
  struct Method {
    const char* name;
    const char* key;
    const char* action;
  };
  for (const Method m : {Method{"setExitLockState", "locked", "SetExitLocked"},
                         Method{"setExitCodeRequired", "required", "SetExitCodeRequired"}}) {
    SCOPED_TRACE(m.name);
    const char* other = std::string_view(m.key) == "locked" ? "required" : "locked";
    const std::pair<Value, bool> cases[] = {
        {Value(true), true},
        {Value(false), false},
        {Map({{m.key, true}}), true},
        {Map({{m.key, false}}), false},
        {Map({{"other", 1}, {m.key, true}}), true},
        {Map({{other, true}}), false},
        {Map({{m.key, "true"}}), false},
        {Map({{m.key, 1}}), false},
        {Map({}), false},
        {Value(), false},
        {Value("true"), false},
        {Value(1), false},
    };
    for (const auto& [argument, on] : cases) {
      RecordingActions actions;
      const Dispatched d = Dispatch(actions, m.name, argument);
      EXPECT_EQ(d.calls, (std::vector<std::string>{
                             std::string(m.action) + (on ? "(true)" : "(false)"), "reply"}));
      ASSERT_TRUE(d.reply && d.reply->isSuccess());
      EXPECT_EQ(d.reply->value, Value(true));
    }
  }
}

TEST(SecurityDispatcherTest, InstallerArgumentsAreStringsOrEmpty) {
  const std::pair<Value, std::string> cases[] = {
      {Map({{"installerPath", "C:\\a b\\s.exe"}, {"logPath", "C:\\l.txt"}, {"x", true}}),
       "LaunchInstaller(C:\\a b\\s.exe,C:\\l.txt)"},
      {Map({{"installerPath", "C:\\s.exe"}}), "LaunchInstaller(C:\\s.exe,)"},
      {Map({{"installerPath", 5}, {"logPath", Value()}}), "LaunchInstaller(,)"},
      {Value("C:\\s.exe"), "LaunchInstaller(,)"},
      {Value(), "LaunchInstaller(,)"},
  };
  for (const auto& [argument, launch] : cases) {
    RecordingActions actions;
    const Dispatched d = Dispatch(actions, "launchInstallerAndExit", argument);
    EXPECT_EQ(d.calls,
              (std::vector<std::string>{"WriteOverrideFile", "ReleaseLockdown", launch, "reply"}));
    EXPECT_EQ(d.reply->value, Value(false));
  }
}

TEST(SecurityDispatcherTest, SuccessfulInstallerLaunchRepliesThenEndsTheProcess) {
  RecordingActions actions;
  actions.launchSucceeds = true;
  const Dispatched d =
      Dispatch(actions, "launchInstallerAndExit", Map({{"installerPath", "C:\\s.exe"}}));
  EXPECT_EQ(d.calls, (std::vector<std::string>{"WriteOverrideFile", "ReleaseLockdown",
                                               "LaunchInstaller(C:\\s.exe,)", "reply",
                                               "ExitProcessNow(0)"}));
  EXPECT_EQ(d.reply->value, Value(true));
}

TEST(SecurityDispatcherTest, UnknownNamesAreNotImplementedAndTouchNothing) {
  for (const char* name : {"", "EnableLockdown", "enableLockdown ", "playBeep", "getBatteryLevel",
                           "onSecurityViolation"}) {
    RecordingActions actions;
    const Dispatched d = Dispatch(actions, name, Map({{"locked", true}}));
    EXPECT_EQ(d.calls, (std::vector<std::string>{"reply"})) << name;
    ASSERT_TRUE(d.reply) << name;
    EXPECT_TRUE(d.reply->isNotImplemented()) << name;
  }
}

}  // namespace
}  // namespace orv::host
