#include "app/core/services/environment_monitor.h"

#include <orv/environment_settings.h>
#include <QPointer>
#include <algorithm>

#include "app/core/services/security_channel.h"

namespace orv {

namespace {

constexpr std::size_t kLinuxNameBytes = 15;  // TASK_COMM_LEN less its terminator

QString qs(std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); }

QStringList names(std::string_view commaSeparated) {
  QStringList out;
  for (const QString& n : qs(commaSeparated).split(u',', Qt::SkipEmptyParts)) {
    const QString t = n.trimmed();
    if (!t.isEmpty()) out << t;
  }
  return out;
}

// Firmware strings that only virtual machines carry, as systemd-detect-virt names them.
// Matched at the start of a string, without case.
struct VendorRow {
  const char* prefix;
  const char* kind;
};
constexpr VendorRow kFirmwareVendors[] = {
    {"KVM", "kvm"},
    {"OpenStack", "kvm"},
    {"KubeVirt", "kvm"},
    {"Amazon EC2", "amazon"},
    {"QEMU", "qemu"},
    {"VMware", "vmware"},
    {"VMW", "vmware"},
    {"innotek GmbH", "oracle"},
    {"VirtualBox", "oracle"},
    {"Xen", "xen"},
    {"Bochs", "bochs"},
    {"Parallels", "parallels"},
    {"BHYVE", "bhyve"},
    {"Google Compute Engine", "google"},
    {"Apple Virtualization", "apple"},
    // Hyper-V's product name; Microsoft's own laptops share its vendor string.
    {"Virtual Machine", "microsoft"},
};

// CPUID leaf 0x40000000 signatures.
constexpr VendorRow kHypervisorVendors[] = {
    {"KVMKVMKVM", "kvm"},       {"Linux KVM Hv", "kvm"},       {"TCGTCGTCGTCG", "qemu"},
    {"VMwareVMware", "vmware"}, {"Microsoft Hv", "microsoft"}, {"XenVMMXenVMM", "xen"},
    {"bhyve bhyve", "bhyve"},   {"QNXQVMBSQG", "qnx"},         {"ACRNACRNACRN", "acrn"},
    {"VBoxVBoxVBox", "oracle"}, {"prl hyperv", "parallels"},
};

const char* protocolName(int protocol) {
  switch (protocol) {
    case 1:
      return "ICA";
    case 2:
      return "RDP";
    default:
      return nullptr;
  }
}

}  // namespace

std::vector<ProhibitedProgram> prohibitedProgramsFromBuildSettings() {
  std::vector<ProhibitedProgram> programs;
  for (const auto& row : build::kProhibitedPrograms)
    programs.push_back(
        {qs(row.displayName).trimmed(), names(row.windowsNames), names(row.linuxNames)});
  return programs;
}

// ---- prohibited programs ----

ProhibitedProgramMatcher::ProhibitedProgramMatcher(const std::vector<ProhibitedProgram>& programs,
                                                   ProbePlatform platform)
    : platform_(platform) {
  for (const ProhibitedProgram& p : programs) {
    const int row = int(displayNames_.size());
    displayNames_ << p.displayName;
    const QStringList& list = platform == ProbePlatform::Windows ? p.windowsNames : p.linuxNames;
    for (const QString& n : list) index_.emplace(_key(n.toStdString()), row);
  }
}

std::string ProhibitedProgramMatcher::_key(std::string name) const {
  if (platform_ == ProbePlatform::Windows) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  } else if (name.size() > kLinuxNameBytes) {
    name.resize(kLinuxNameBytes);
  }
  return name;
}

QStringList ProhibitedProgramMatcher::find(const std::vector<std::string>& processNames) const {
  std::vector<bool> seen(std::size_t(displayNames_.size()), false);
  bool any = false;
  for (const std::string& name : processNames) {
    const auto it = index_.find(platform_ == ProbePlatform::Windows ? _key(name) : name);
    if (it == index_.end()) continue;
    seen[std::size_t(it->second)] = true;
    any = true;
  }
  QStringList found;
  if (!any) return found;
  for (std::size_t i = 0; i < seen.size(); ++i)
    if (seen[i]) found << displayNames_[qsizetype(i)];
  return found;
}

// ---- virtual machines and remote sessions ----

EnvironmentFinding classifyVirtualMachine(const VirtualMachineFacts& facts) {
  for (const QString& s : facts.firmwareStrings) {
    for (const VendorRow& row : kFirmwareVendors) {
      if (s.startsWith(QLatin1String(row.prefix), Qt::CaseInsensitive))
        return {true, QString::fromLatin1(row.kind), QStringLiteral("firmware: ") + s};
    }
  }
  if (!facts.hypervisorBit) return {};
  QString evidence = QStringLiteral("bit hypervisor CPU");
  if (!facts.hypervisorVendor.isEmpty())
    evidence += QStringLiteral(", vendor hypervisor ") + facts.hypervisorVendor;
  for (const VendorRow& row : kHypervisorVendors) {
    if (facts.hypervisorVendor == QLatin1String(row.prefix))
      return {true, QString::fromLatin1(row.kind), evidence};
  }
  return {true, QStringLiteral("vm-other"), evidence};
}

bool isLocalDisplay(const QString& display) {
  if (display.isEmpty() || display.startsWith(u'/')) return true;
  const qsizetype colon = display.lastIndexOf(u':');
  if (colon < 0) return true;  // not an X display name at all
  const QStringView host = QStringView(display).left(colon);
  return host.isEmpty() || host == u"unix";
}

EnvironmentFinding classifyRemoteSession(const RemoteSessionFacts& facts, ProbePlatform platform) {
  QStringList evidence;
  if (platform == ProbePlatform::Windows) {
    if (facts.remoteSessionMetric) evidence << QStringLiteral("GetSystemMetrics(SM_REMOTESESSION)");
    if (const char* name = protocolName(facts.sessionProtocol))
      evidence << QStringLiteral("protokol sesi WTS ") + QLatin1String(name);
  } else {
    if (!isLocalDisplay(facts.display))
      evidence << QStringLiteral("layar jaringan DISPLAY=") + facts.display;
    if (!facts.sshConnection.isEmpty())
      evidence << QStringLiteral("SSH_CONNECTION=") + facts.sshConnection;
    else if (!facts.sshClient.isEmpty())
      evidence << QStringLiteral("SSH_CLIENT=") + facts.sshClient;
    if (facts.logindRemote) {
      QString e = QStringLiteral("logind: sesi jarak jauh");
      if (!facts.logindRemoteHost.isEmpty()) e += QStringLiteral(" dari ") + facts.logindRemoteHost;
      evidence << e;
    }
  }
  if (evidence.isEmpty()) return {};
  return {true, QString(), evidence.join(QStringLiteral("; "))};
}

nlohmann::ordered_json environmentReportJson(const EnvironmentReport& report) {
  nlohmann::ordered_json programs = nlohmann::ordered_json::array();
  for (const QString& p : report.prohibitedPrograms) programs.push_back(p.toStdString());
  return {
      {"virtual_machine",
       {{"detected", report.virtualMachine.detected},
        {"kind",
         report.virtualMachine.detected ? report.virtualMachine.kind.toStdString() : "none"},
        {"evidence", report.virtualMachine.evidence.toStdString()}}},
      {"remote_session",
       {{"detected", report.remoteSession.detected},
        {"evidence", report.remoteSession.evidence.toStdString()}}},
      {"prohibited_processes", programs},
      {"displays", report.displays},
  };
}

// ---- the host's probes (Windows) ----

QCoro::Task<std::vector<std::string>> HostEnvironmentProbe::processNames() {
  const std::optional<Value> reply = co_await channel_.queryHost("listProcesses");
  std::vector<std::string> out;
  if (reply && reply->isList()) {
    for (const Value& v : reply->asList())
      if (v.isString()) out.push_back(v.asString());
  }
  co_return out;
}

QCoro::Task<VirtualMachineFacts> HostEnvironmentProbe::virtualMachine() {
  const std::optional<Value> reply = co_await channel_.queryHost("probeEnvironment");
  VirtualMachineFacts facts;
  if (!reply) co_return facts;
  facts.hypervisorBit = reply->boolAt("hypervisor_bit").value_or(false);
  facts.hypervisorVendor = qs(reply->stringAt("hypervisor_vendor").value_or(std::string()));
  if (const Value* list = reply->find("firmware"); list && list->isList()) {
    for (const Value& v : list->asList())
      if (v.isString()) facts.firmwareStrings << qs(v.asString());
  }
  co_return facts;
}

QCoro::Task<RemoteSessionFacts> HostEnvironmentProbe::remoteSession() {
  const std::optional<Value> reply = co_await channel_.queryHost("probeEnvironment");
  RemoteSessionFacts facts;
  if (!reply) co_return facts;
  facts.remoteSessionMetric = reply->boolAt("remote_session").value_or(false);
  if (const Value* p = reply->find("session_protocol"); p && p->isInt32())
    facts.sessionProtocol = p->asInt32();
  co_return facts;
}

QCoro::Task<int> HostEnvironmentProbe::displayCount() {
  const std::optional<Value> reply = co_await channel_.queryHost("probeEnvironment");
  if (reply) {
    if (const Value* d = reply->find("displays"); d && d->isInt32()) co_return d->asInt32();
  }
  co_return 1;
}

// ---- the monitor ----

EnvironmentMonitor::Options::Options() : refuseVirtualMachines(build::kRefuseVirtualMachines) {}

EnvironmentMonitor::EnvironmentMonitor(EnvironmentProbe& probe, Options options, ActivityNote note)
    : probe_(probe),
      matcher_(options.programs, probe.platform()),
      refuseVirtualMachines_(options.refuseVirtualMachines),
      note_(std::move(note)) {}

QCoro::Task<QStringList> EnvironmentMonitor::prohibitedPrograms() {
  const std::vector<std::string> processes = co_await probe_.processNames();
  co_return matcher_.find(processes);
}

QCoro::Task<EnvironmentFinding> EnvironmentMonitor::virtualMachine() {
  if (!virtualMachine_) {
    const VirtualMachineFacts facts = co_await probe_.virtualMachine();
    virtualMachine_ = classifyVirtualMachine(facts);
  }
  // A copy: QCoro's co_return moves from a non-const lvalue, which would empty the cache.
  co_return EnvironmentFinding(*virtualMachine_);
}

QCoro::Task<EnvironmentFinding> EnvironmentMonitor::remoteSession() {
  const RemoteSessionFacts facts = co_await probe_.remoteSession();
  co_return classifyRemoteSession(facts, probe_.platform());
}

QCoro::Task<EnvironmentReport> EnvironmentMonitor::report() {
  EnvironmentReport r;
  r.virtualMachine = co_await virtualMachine();
  r.remoteSession = co_await remoteSession();
  r.prohibitedPrograms = co_await prohibitedPrograms();
  r.displays = co_await probe_.displayCount();
  co_return r;
}

void EnvironmentMonitor::noteVirtualMachine(const EnvironmentFinding& finding) {
  if (!finding.detected || !note_) return;
  note_(QStringLiteral("VIRTUAL_MACHINE"), QStringLiteral("Ujian dibuka di mesin virtual (") +
                                               finding.kind + QStringLiteral("): ") +
                                               finding.evidence);
}

// ---- the exam screen's watch ----

EnvironmentWatch::EnvironmentWatch(EnvironmentMonitor& monitor, Violation onViolation,
                                   std::chrono::milliseconds period, QObject* parent)
    : QObject(parent), monitor_(monitor), onViolation_(std::move(onViolation)) {
  timer_.setInterval(period);
  connect(&timer_, &QTimer::timeout, this, [this] { check(); });
  timer_.start();
}

QCoro::Task<> EnvironmentWatch::check() {
  if (checking_) co_return;  // a slow host answer: the next tick waits for it
  QPointer<EnvironmentWatch> self(this);
  EnvironmentMonitor& monitor = monitor_;
  checking_ = true;
  const QStringList programs = co_await monitor.prohibitedPrograms();
  if (!self) co_return;
  const EnvironmentFinding remote = co_await monitor.remoteSession();
  if (!self) co_return;
  checking_ = false;

  QStringList appeared;
  for (const QString& p : programs)
    if (!running_.contains(p)) appeared << p;
  running_ = QSet<QString>(programs.begin(), programs.end());
  const bool remoteAppeared = remote.detected && !remote_;
  remote_ = remote.detected;

  if (!appeared.isEmpty())
    onViolation_(kProhibitedProgramType, QStringLiteral("Program terlarang terdeteksi: ") +
                                             appeared.join(QStringLiteral(", ")));
  if (remoteAppeared)
    onViolation_(kRemoteSessionType,
                 QStringLiteral("Sesi jarak jauh terdeteksi: ") + remote.evidence);
}

}  // namespace orv
