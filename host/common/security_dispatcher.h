// The host side of the security channel: which method runs which host routine, how the
// arguments are read, and what is answered. Both hosts feed it their own HostActions.
//
// Methods (module -> host; every known one answers success, unknown ones "not implemented"):
//   enableLockdown, enableExamProcessGuard   ApplyLockdown                       true
//   disableLockdown                          ReleaseLockdown                     true
//   disableExamProcessGuard                  nothing                             true
//   setExitLockState {locked: bool}          the proctor's exit lock             true
//   setExitCodeRequired {required: bool}     the open exam asks for an exit code true
//   writeProctorOverride                     WriteOverrideFile                   true
//   scheduleWebViewSessionWipe               ScheduleSessionWipe                 true
//   launchInstallerAndExit {installerPath, logPath}
//                                            override, release, launch; ends on success
//                                                                                bool: started
//   exitApp                                  release, delete marker, close       true
//   forceMaximumVolume                       MaximizeVolume                      true
//   isMultipleDisplaysConnected              HasMultipleMonitors                 bool
//   listProcesses                            ProcessNames                        [string]
//   probeEnvironment                         ProbeEnvironment                    map (below)
// Either of the two exit flags closes the exit chord (ExitChordClosed); a bare bool is taken
// for either map.
// Events (host -> module, sent without a reply):
//   onSecurityViolation {reason}   the session is being locked or logged off
//   onExitChordRefused {}          the exit chord was swallowed because it is closed
//   onLockdownActivity {event, detail}
//                                  the lockdown took something back (a lost window, a window
//                                  above the kiosk, a refused close request); activity log only
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orv/method_channel.h"

namespace orv::host {

inline constexpr char kSecurityChannelName[] = "orvanel.exam/security";
inline constexpr char kViolationReason[] = "Mencoba mengunci layar atau Ctrl+Alt+Del";
inline constexpr char kExitChordRefusedEvent[] = "onExitChordRefused";

// What the host's probes read of the PC for the module's environment monitor (Windows).
struct EnvironmentFacts {
  bool hypervisorBit = false;         // CPUID leaf 1, ECX bit 31
  std::string hypervisorVendor;       // CPUID leaf 0x40000000
  std::vector<std::string> firmware;  // SMBIOS vendor and product strings
  bool remoteSession = false;         // GetSystemMetrics(SM_REMOTESESSION)
  int sessionProtocol = 0;            // WTSClientProtocolType: 0 console, 1 ICA, 2 RDP
  int displays = 1;                   // SM_CMONITORS
};

// The platform's routines behind the channel. None of them reports failure except
// LaunchInstaller, whose result is the reply.
class HostActions {
 public:
  virtual ~HostActions() = default;
  virtual void ApplyLockdown() = 0;
  virtual void ReleaseLockdown() = 0;
  virtual void SetExitLocked(bool locked) = 0;
  virtual void SetExitCodeRequired(bool required) = 0;
  virtual void WriteOverrideFile() = 0;
  virtual void ScheduleSessionWipe() = 0;
  // Paths as UTF-8 from the channel; true when the installer command was started.
  virtual bool LaunchInstaller(const std::string& installerPath, const std::string& logPath) = 0;
  virtual void DeleteSessionMarker() = 0;
  // Asks the main window to close (asynchronously), if it exists.
  virtual void CloseMainWindow() = 0;
  // Ends the process at once with `code`.
  virtual void ExitProcessNow(int code) = 0;
  virtual void MaximizeVolume() = 0;
  virtual bool HasMultipleMonitors() = 0;
  // The environment monitor's probes. The Linux module reads the PC itself, so by default a
  // host has nothing to tell.
  virtual std::vector<std::string> ProcessNames() { return {}; }
  virtual EnvironmentFacts ProbeEnvironment() { return {}; }
};

// `probeEnvironment`'s reply: {"hypervisor_bit": bool, "hypervisor_vendor": string,
// "firmware": [string], "remote_session": bool, "session_protocol": int, "displays": int}.
Value EnvironmentFactsValue(const EnvironmentFacts& facts);

// A flag argument: a bare bool, or a map whose `key` holds a bool; anything else is false.
bool ReadFlagArgument(const Value& arguments, const char* key);
// `setExitLockState`: the flag "locked".
bool ReadExitLockArgument(const Value& arguments);

struct InstallerArguments {
  std::string installerPath;
  std::string logPath;
};
// `launchInstallerAndExit`: string values of a map; a missing or non-string value is "".
InstallerArguments ReadInstallerArguments(const Value& arguments);

// Runs the host action for one call and answers it exactly once before returning; unknown
// names get "not implemented". Never answers with an error.
void DispatchSecurityCall(HostActions& actions, const MethodCall& call, MethodResult& result);

inline constexpr char kLockdownActivityEvent[] = "onLockdownActivity";

// The session is being locked or logged off.
void SendSecurityViolation(MethodChannel& channel);
// The lockdown took something back; for the activity log only, no violation.
void SendLockdownActivity(MethodChannel& channel, std::string_view event, std::string_view detail);
// The exit chord was refused (once per holding, RefusedChordNotice).
void SendExitChordRefused(MethodChannel& channel);

}  // namespace orv::host
