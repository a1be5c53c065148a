// The environment monitor: what the PC around the browser says of the exam's safety.
// Prohibited programs (remote desktops, screen sharing and capture, desktop AI assistants),
// a virtual machine, a remote session. The probes report facts (Linux: this process reads
// them; Windows: the host does, over the security channel); the decisions here are pure
// functions, so the start checks, the exam screen's watch and `orvctl environment` all
// read the PC the same way.
#pragma once

#include <qcorotask.h>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>
#include <vector>

#include "app/core/platform/environment_probe.h"

namespace orv {

class SecurityChannel;

struct ProhibitedProgram {
  QString displayName;
  QStringList windowsNames;
  QStringList linuxNames;
};

// ORV_PROHIBITED_PROGRAMS.
std::vector<ProhibitedProgram> prohibitedProgramsFromBuildSettings();

// Looks process names up in the list. Windows names match without case; a Linux name also
// matches a longer listed name whose first 15 bytes it is (the kernel keeps no more).
class ProhibitedProgramMatcher {
 public:
  ProhibitedProgramMatcher(const std::vector<ProhibitedProgram>& programs, ProbePlatform platform);
  // The display names of the listed programs among `processNames`, in list order, once each.
  QStringList find(const std::vector<std::string>& processNames) const;

 private:
  std::string _key(std::string name) const;

  ProbePlatform platform_;
  QStringList displayNames_;
  std::unordered_map<std::string, int> index_;  // key -> row
};

// What one check found. `kind` names a virtual machine the way systemd-detect-virt does
// ("kvm", "vmware", "oracle", ..., "vm-other"); empty for a remote session.
struct EnvironmentFinding {
  bool detected = false;
  QString kind;
  QString evidence;  // for the technician; empty when nothing was found
};

EnvironmentFinding classifyVirtualMachine(const VirtualMachineFacts& facts);
EnvironmentFinding classifyRemoteSession(const RemoteSessionFacts& facts, ProbePlatform platform);
// True for a local X display (":0", ":1.0", "unix:0", a socket path); false for one with a
// host part ("host:10", "localhost:10.0"), which X reaches over the network.
bool isLocalDisplay(const QString& display);

struct EnvironmentReport {
  EnvironmentFinding virtualMachine;
  EnvironmentFinding remoteSession;
  QStringList prohibitedPrograms;
  int displays = 0;
};

// {"virtual_machine": {"detected", "kind", "evidence"}, "remote_session": {"detected",
// "evidence"}, "prohibited_processes": [...], "displays": N}
nlohmann::ordered_json environmentReportJson(const EnvironmentReport& report);

// Windows: the host's probes behind the channel methods "listProcesses" and
// "probeEnvironment" (host/common/security_dispatcher.cpp has their replies).
class HostEnvironmentProbe : public EnvironmentProbe {
 public:
  explicit HostEnvironmentProbe(SecurityChannel& channel) : channel_(channel) {}
  ProbePlatform platform() const override { return ProbePlatform::Windows; }
  QCoro::Task<std::vector<std::string>> processNames() override;
  QCoro::Task<VirtualMachineFacts> virtualMachine() override;
  QCoro::Task<RemoteSessionFacts> remoteSession() override;
  QCoro::Task<int> displayCount() override;

 private:
  SecurityChannel& channel_;
};

class EnvironmentMonitor {
 public:
  struct Options {
    std::vector<ProhibitedProgram> programs = prohibitedProgramsFromBuildSettings();
    bool refuseVirtualMachines;  // ORV_VM_POLICY refuse
    Options();
  };
  // Writes to the activity log (category, message); none: nothing is written.
  using ActivityNote = std::function<void(const QString& category, const QString& message)>;

  explicit EnvironmentMonitor(EnvironmentProbe& probe, Options options = Options(),
                              ActivityNote note = {});

  ProbePlatform platform() const { return probe_.platform(); }
  bool refusesVirtualMachines() const { return refuseVirtualMachines_; }

  QCoro::Task<QStringList> prohibitedPrograms();
  // A PC does not turn into a virtual machine: the first answer is kept.
  QCoro::Task<EnvironmentFinding> virtualMachine();
  QCoro::Task<EnvironmentFinding> remoteSession();
  QCoro::Task<EnvironmentReport> report();
  // The activity log's record of an exam opened on a virtual machine (the warn policy).
  void noteVirtualMachine(const EnvironmentFinding& finding);

 private:
  EnvironmentProbe& probe_;
  ProhibitedProgramMatcher matcher_;
  bool refuseVirtualMachines_;
  ActivityNote note_;
  std::optional<EnvironmentFinding> virtualMachine_;
};

// The exam screen's watch: every period, the prohibited programs and the remote session.
// A program that was not running at the last check, or a remote session that was not there,
// is reported once as a violation (type, message).
class EnvironmentWatch : public QObject {
  Q_OBJECT
 public:
  static inline const QString kProhibitedProgramType = QStringLiteral("PROHIBITED_PROGRAM");
  static inline const QString kRemoteSessionType = QStringLiteral("REMOTE_SESSION");
  using Violation = std::function<void(const QString& type, const QString& message)>;

  EnvironmentWatch(EnvironmentMonitor& monitor, Violation onViolation,
                   std::chrono::milliseconds period = std::chrono::seconds(5),
                   QObject* parent = nullptr);

  // One check now (the timer runs them too).
  QCoro::Task<> check();

 private:
  EnvironmentMonitor& monitor_;
  Violation onViolation_;
  QTimer timer_;
  QSet<QString> running_;
  bool remote_ = false;
  bool checking_ = false;
};

}  // namespace orv
