#include "host/common/lockdown_policies.h"

namespace orv::host {

namespace {

constexpr std::string_view kUserSystem =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
constexpr std::string_view kMachineSystem =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
constexpr std::string_view kUserExplorerPolicies =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
constexpr std::string_view kMachineExplorerPolicies =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
constexpr std::string_view kUserExplorer = "Software\\Policies\\Microsoft\\Windows\\Explorer";
constexpr std::string_view kMachineExplorer = "SOFTWARE\\Policies\\Microsoft\\Windows\\Explorer";
constexpr std::string_view kUserPush =
    "Software\\Microsoft\\Windows\\CurrentVersion\\PushNotifications";

constexpr Hive CU = Hive::CurrentUser;
constexpr Hive LM = Hive::LocalMachine;

constexpr PolicyValue kValues[] = {
    {CU, kUserSystem, "DisableTaskMgr", 1},
    {CU, kUserSystem, "DisableLockWorkstation", 1},
    {CU, kUserSystem, "DisableChangePassword", 1},
    {CU, kUserSystem, "HideFastUserSwitching", 1},
    {LM, kMachineSystem, "DisableTaskMgr", 1},
    {LM, kMachineSystem, "DisableLockWorkstation", 1},
    {LM, kMachineSystem, "DisableChangePassword", 1},
    {LM, kMachineSystem, "HideFastUserSwitching", 1},
    {CU, kUserExplorer, "DisableNotificationCenter", 1},
    {LM, kMachineExplorer, "DisableNotificationCenter", 1},
    {CU, kUserPush, "ToastEnabled", 0},
};

constexpr auto Del = PolicyRemoval::Kind::Delete;

// NoLogoff and NoClose are cleared too although nothing here sets them, so that a PC never
// keeps log-off or shut-down disabled after an exam.
constexpr PolicyRemoval kRemovals[] = {
    {Del, CU, kUserSystem, "DisableTaskMgr", 0},
    {Del, CU, kUserSystem, "DisableLockWorkstation", 0},
    {Del, CU, kUserSystem, "DisableChangePassword", 0},
    {Del, CU, kUserSystem, "HideFastUserSwitching", 0},
    {Del, LM, kMachineSystem, "DisableTaskMgr", 0},
    {Del, LM, kMachineSystem, "DisableLockWorkstation", 0},
    {Del, LM, kMachineSystem, "DisableChangePassword", 0},
    {Del, LM, kMachineSystem, "HideFastUserSwitching", 0},
    {Del, CU, kUserExplorerPolicies, "NoLogoff", 0},
    {Del, CU, kUserExplorerPolicies, "NoClose", 0},
    {Del, LM, kMachineExplorerPolicies, "NoLogoff", 0},
    {Del, LM, kMachineExplorerPolicies, "NoClose", 0},
    {Del, CU, kUserExplorer, "DisableNotificationCenter", 0},
    {Del, LM, kMachineExplorer, "DisableNotificationCenter", 0},
    {PolicyRemoval::Kind::SetDword, CU, kUserPush, "ToastEnabled", 1},
};

}  // namespace

std::span<const PolicyValue> LockdownPolicyValues() { return kValues; }
std::span<const PolicyRemoval> LockdownPolicyRemovals() { return kRemovals; }

void ApplyLockdownPolicies(PolicyRegistry& registry) {
  for (const PolicyValue& v : kValues) registry.SetDword(v.hive, v.key, v.name, v.data);
}

void RemoveLockdownPolicies(PolicyRegistry& registry) {
  for (const PolicyRemoval& r : kRemovals) {
    if (r.kind == PolicyRemoval::Kind::Delete) {
      registry.DeleteValue(r.hive, r.key, r.name);
    } else {
      registry.SetDword(r.hive, r.key, r.name, r.data);
    }
  }
}

}  // namespace orv::host
