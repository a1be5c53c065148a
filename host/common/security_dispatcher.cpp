#include "host/common/security_dispatcher.h"

#include <functional>
#include <string_view>

namespace orv::host {

bool ReadFlagArgument(const Value& arguments, const char* key) {
  if (arguments.isBool()) return arguments.asBool();
  return arguments.boolAt(key).value_or(false);
}

bool ReadExitLockArgument(const Value& arguments) { return ReadFlagArgument(arguments, "locked"); }

InstallerArguments ReadInstallerArguments(const Value& arguments) {
  return {arguments.stringAt("installerPath").value_or(std::string()),
          arguments.stringAt("logPath").value_or(std::string())};
}

Value EnvironmentFactsValue(const EnvironmentFacts& f) {
  ValueList firmware;
  for (const std::string& s : f.firmware) firmware.emplace_back(s);
  return Value(ValueMap{
      {Value("hypervisor_bit"), Value(f.hypervisorBit)},
      {Value("hypervisor_vendor"), Value(f.hypervisorVendor)},
      {Value("firmware"), Value(std::move(firmware))},
      {Value("remote_session"), Value(f.remoteSession)},
      {Value("session_protocol"), Value(std::int32_t(f.sessionProtocol))},
      {Value("displays"), Value(std::int32_t(f.displays))},
  });
}

namespace {

using Action = void (*)(HostActions&, const Value&, MethodResult&);

struct Route {
  std::string_view method;
  Action run;
};

// Method names are distinct, so the order of the rows does not matter.
constexpr Route kRoutes[] = {
    {"enableLockdown",
     [](HostActions& a, const Value&, MethodResult& r) {
       a.ApplyLockdown();
       r.success(true);
     }},
    {"disableLockdown",
     [](HostActions& a, const Value&, MethodResult& r) {
       a.ReleaseLockdown();
       r.success(true);
     }},
    {"enableExamProcessGuard",
     [](HostActions& a, const Value&, MethodResult& r) {
       a.ApplyLockdown();
       r.success(true);
     }},
    {"disableExamProcessGuard",
     [](HostActions&, const Value&, MethodResult& r) { r.success(true); }},
    {"setExitLockState",
     [](HostActions& a, const Value& args, MethodResult& r) {
       a.SetExitLocked(ReadExitLockArgument(args));
       r.success(true);
     }},
    {"setExitCodeRequired",
     [](HostActions& a, const Value& args, MethodResult& r) {
       a.SetExitCodeRequired(ReadFlagArgument(args, "required"));
       r.success(true);
     }},
    {"writeProctorOverride",
     [](HostActions& a, const Value&, MethodResult& r) {
       a.WriteOverrideFile();
       r.success(true);
     }},
    {"scheduleWebViewSessionWipe",
     [](HostActions& a, const Value&, MethodResult& r) {
       a.ScheduleSessionWipe();
       r.success(true);
     }},
    {"launchInstallerAndExit",
     [](HostActions& a, const Value& args, MethodResult& r) {
       const InstallerArguments in = ReadInstallerArguments(args);
       // The override and the release come first, whatever the launch does.
       a.WriteOverrideFile();
       a.ReleaseLockdown();
       const bool started = a.LaunchInstaller(in.installerPath, in.logPath);
       r.success(started);
       if (started) a.ExitProcessNow(0);
     }},
    {"exitApp",
     [](HostActions& a, const Value&, MethodResult& r) {
       a.ReleaseLockdown();
       a.DeleteSessionMarker();
       r.success(true);
       a.CloseMainWindow();
     }},
    {"forceMaximumVolume",
     [](HostActions& a, const Value&, MethodResult& r) {
       a.MaximizeVolume();
       r.success(true);
     }},
    {"isMultipleDisplaysConnected",
     [](HostActions& a, const Value&, MethodResult& r) { r.success(a.HasMultipleMonitors()); }},
    // The image names of the running processes, a list of strings (the environment monitor's
    // prohibited programs).
    {"listProcesses",
     [](HostActions& a, const Value&, MethodResult& r) {
       ValueList names;
       for (std::string& n : a.ProcessNames()) names.emplace_back(std::move(n));
       r.success(Value(std::move(names)));
     }},
    // Virtual machine and remote session facts, a map (EnvironmentFactsValue).
    {"probeEnvironment",
     [](HostActions& a, const Value&, MethodResult& r) {
       r.success(EnvironmentFactsValue(a.ProbeEnvironment()));
     }},
};

}  // namespace

void DispatchSecurityCall(HostActions& actions, const MethodCall& call, MethodResult& result) {
  for (const Route& route : kRoutes) {
    if (route.method == call.method) {
      route.run(actions, call.arguments, result);
      return;
    }
  }
  result.notImplemented();
}

void SendSecurityViolation(MethodChannel& channel) {
  channel.invokeMethod("onSecurityViolation",
                       Value(ValueMap{{Value("reason"), Value(kViolationReason)}}));
}

void SendLockdownActivity(MethodChannel& channel, std::string_view event, std::string_view detail) {
  channel.invokeMethod(kLockdownActivityEvent,
                       Value(ValueMap{{Value("event"), Value(std::string(event))},
                                      {Value("detail"), Value(std::string(detail))}}));
}

void SendExitChordRefused(MethodChannel& channel) {
  channel.invokeMethod(kExitChordRefusedEvent, Value(ValueMap{}));
}

}  // namespace orv::host
