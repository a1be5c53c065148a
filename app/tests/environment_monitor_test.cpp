// The environment monitor: the decisions as tables, the Linux probes on real files and on
// this machine's own /proc and CPU, the start checks, the exam screen's watch, and
// `orvctl environment` against systemd-detect-virt.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <nlohmann/json.hpp>

#include "app/core/services/environment_monitor.h"
#include "app/core/services/integrity_guard.h"
#include "app/core/services/security_channel.h"
#include "orv/message_pipe.h"
#include "orv/method_channel.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

namespace orv {
namespace {

using test::runTask;

const std::vector<ProhibitedProgram> kPrograms = {
    {"AnyDesk", {"AnyDesk.exe"}, {"anydesk"}},
    {"Chrome Remote Desktop", {"remoting_host.exe"}, {"chrome-remote-desktop-host"}},
    {"OBS Studio", {"obs64.exe"}, {"obs"}},
};

// ---- prohibited programs ----

struct MatchCase {
  const char* name;
  ProbePlatform platform;
  std::vector<std::string> processes;
  QStringList found;
};
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class ProhibitedProgramMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ProhibitedProgramMatch, FindsTheListedProgramsInListOrderOnce) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(ProhibitedProgramMatcher(kPrograms, c.platform).find(c.processes), c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProhibitedProgramMatch,
    ::testing::Values(
        MatchCase{"nothing_listed", ProbePlatform::Linux, {"bash", "Xvfb", "sleep"}, {}},
        MatchCase{"linux_exact", ProbePlatform::Linux, {"bash", "anydesk"}, {"AnyDesk"}},
        MatchCase{"linux_is_case_sensitive", ProbePlatform::Linux, {"AnyDesk", "OBS"}, {}},
        MatchCase{"linux_name_cut_by_the_kernel",
                  ProbePlatform::Linux,
                  {"chrome-remote-d"},
                  {"Chrome Remote Desktop"}},
        MatchCase{"linux_prefix_alone_is_no_match", ProbePlatform::Linux, {"anydes", "ob"}, {}},
        MatchCase{"list_order_and_once_each",
                  ProbePlatform::Linux,
                  {"obs", "anydesk", "obs", "anydesk"},
                  {"AnyDesk", "OBS Studio"}},
        MatchCase{"windows_without_case",
                  ProbePlatform::Windows,
                  {"ANYDESK.EXE", "Obs64.exe"},
                  {"AnyDesk", "OBS Studio"}},
        MatchCase{"windows_names_not_linux_ones", ProbePlatform::Windows, {"anydesk", "obs"}, {}},
        MatchCase{"linux_names_not_windows_ones", ProbePlatform::Linux, {"AnyDesk.exe"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProhibitedProgramSettings, EveryDefaultRowHasANameAndProcessNames) {
  const auto programs = prohibitedProgramsFromBuildSettings();
  ASSERT_FALSE(programs.empty());
  for (const ProhibitedProgram& p : programs) {
    EXPECT_FALSE(p.displayName.isEmpty());
    EXPECT_FALSE(p.windowsNames.isEmpty()) << p.displayName.toStdString();
    for (const QString& n : p.windowsNames + p.linuxNames)
      EXPECT_EQ(n, n.trimmed()) << p.displayName.toStdString();
  }
}

// ---- virtual machines ----

struct VmCase {
  const char* name;
  VirtualMachineFacts facts;
  bool detected;
  const char* kind;
};
void PrintTo(const VmCase& c, std::ostream* os) { *os << c.name; }

class VirtualMachineClassification : public ::testing::TestWithParam<VmCase> {};

TEST_P(VirtualMachineClassification, NamesTheKindAsSystemdDoes) {
  const VmCase& c = GetParam();
  const EnvironmentFinding f = classifyVirtualMachine(c.facts);
  EXPECT_EQ(f.detected, c.detected);
  EXPECT_EQ(f.kind, QString::fromLatin1(c.kind));
  EXPECT_EQ(f.evidence.isEmpty(), !c.detected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VirtualMachineClassification,
    ::testing::Values(
        VmCase{"physical_pc", {false, {}, {"LENOVO", "ThinkCentre M720q", "LENOVO"}}, false, ""},
        VmCase{"surface_laptop_is_physical",
               {false, {}, {"Microsoft Corporation", "Surface Laptop 4"}},
               false,
               ""},
        VmCase{"kvm_by_cpu", {true, "KVMKVMKVM", {}}, true, "kvm"},
        VmCase{"hyperv_by_cpu", {true, "Microsoft Hv", {}}, true, "microsoft"},
        VmCase{"unknown_hypervisor", {true, "NewHvNewHv", {}}, true, "vm-other"},
        VmCase{"bit_without_vendor", {true, {}, {}}, true, "vm-other"},
        VmCase{"virtualbox_firmware", {false, {}, {"innotek GmbH", "VirtualBox"}}, true, "oracle"},
        VmCase{"vmware_firmware", {false, {}, {"VMware, Inc.", "VMware7,1"}}, true, "vmware"},
        VmCase{"qemu_firmware_before_cpu",
               {true, "KVMKVMKVM", {"QEMU", "Standard PC (Q35 + ICH9, 2009)"}},
               true,
               "qemu"},
        VmCase{"hyperv_firmware",
               {false, {}, {"Microsoft Corporation", "Virtual Machine"}},
               true,
               "microsoft"},
        VmCase{"firmware_without_case", {false, {}, {"qemu"}}, true, "qemu"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- remote sessions ----

struct RemoteCase {
  const char* name;
  ProbePlatform platform;
  RemoteSessionFacts facts;
  bool detected;
  const char* evidenceContains;
};
void PrintTo(const RemoteCase& c, std::ostream* os) { *os << c.name; }

class RemoteSessionClassification : public ::testing::TestWithParam<RemoteCase> {};

TEST_P(RemoteSessionClassification, RefusesOnEverySign) {
  const RemoteCase& c = GetParam();
  const EnvironmentFinding f = classifyRemoteSession(c.facts, c.platform);
  EXPECT_EQ(f.detected, c.detected);
  EXPECT_TRUE(f.evidence.contains(QString::fromUtf8(c.evidenceContains)))
      << f.evidence.toStdString();
}

RemoteSessionFacts linux(QString display, QString ssh = {}, QString sshClient = {},
                         bool logind = false) {
  RemoteSessionFacts f;
  f.display = display;
  f.sshConnection = ssh;
  f.sshClient = sshClient;
  f.logindRemote = logind;
  return f;
}
RemoteSessionFacts windows(bool metric, int protocol) {
  RemoteSessionFacts f;
  f.remoteSessionMetric = metric;
  f.sessionProtocol = protocol;
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemoteSessionClassification,
    ::testing::Values(
        RemoteCase{"local_display", ProbePlatform::Linux, linux(":0"), false, ""},
        RemoteCase{"local_screen", ProbePlatform::Linux, linux(":1.0"), false, ""},
        RemoteCase{"unix_socket_display", ProbePlatform::Linux, linux("unix:0"), false, ""},
        RemoteCase{"tcp_display", ProbePlatform::Linux, linux("host:10"), true, "DISPLAY=host:10"},
        RemoteCase{"ssh_forwarded_display", ProbePlatform::Linux, linux("localhost:10.0"), true,
                   "localhost:10.0"},
        RemoteCase{"ssh_connection", ProbePlatform::Linux,
                   linux(":0", "10.0.0.9 50000 10.0.0.2 22"), true, "SSH_CONNECTION=10.0.0.9"},
        RemoteCase{"ssh_client", ProbePlatform::Linux, linux(":0", {}, "10.0.0.9 50000 22"), true,
                   "SSH_CLIENT=10.0.0.9"},
        RemoteCase{"logind_remote", ProbePlatform::Linux, linux(":0", {}, {}, true), true,
                   "logind"},
        RemoteCase{"windows_console", ProbePlatform::Windows, windows(false, 0), false, ""},
        RemoteCase{"windows_rdp", ProbePlatform::Windows, windows(true, 2), true, "RDP"},
        RemoteCase{"windows_ica_protocol_alone", ProbePlatform::Windows, windows(false, 1), true,
                   "ICA"},
        RemoteCase{"windows_ignores_linux_signs", ProbePlatform::Windows, linux("host:10", "x"),
                   false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the Linux probe on files ----

class LinuxProbeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir(dir.path()).mkpath("proc");
    QDir(dir.path()).mkpath("dmi");
    QDir(dir.path()).mkpath("sessions");
  }
  void process(int pid, const QByteArray& comm) {
    QDir(dir.path()).mkpath(QStringLiteral("proc/%1").arg(pid));
    ASSERT_TRUE(test::writeFile(dir.file(QStringLiteral("proc/%1/comm").arg(pid)), comm + '\n'));
  }
  LinuxEnvironmentProbe probe(std::map<std::string, QString> env = {}) {
    LinuxEnvironmentProbe::Sources s;
    s.procDir = dir.file("proc").toStdString();
    s.dmiDir = dir.file("dmi");
    s.logindSessionsDir = dir.file("sessions");
    s.environment = [env](const char* name) {
      const auto it = env.find(name);
      return it == env.end() ? QString() : it->second;
    };
    s.cpu = [] { return VirtualMachineFacts{}; };
    return LinuxEnvironmentProbe(s);
  }
  test::TempDir dir;
};

TEST_F(LinuxProbeFiles, ReadsEveryNumberedProcessFolderOnly) {
  process(1, "systemd");
  process(4242, "anydesk");
  QDir(dir.path()).mkpath("proc/self");
  ASSERT_TRUE(test::writeFile(dir.file("proc/self/comm"), "notaprocess\n"));
  QDir(dir.path()).mkpath("proc/77");  // ended while being read: no comm
  auto names = runTask(probe().processNames());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"anydesk", "systemd"}));
}

TEST_F(LinuxProbeFiles, FirmwareStringsComeFromTheDmiFiles) {
  ASSERT_TRUE(test::writeFile(dir.file("dmi/sys_vendor"), "innotek GmbH\n"));
  ASSERT_TRUE(test::writeFile(dir.file("dmi/product_name"), "VirtualBox\n"));
  const VirtualMachineFacts facts = runTask(probe().virtualMachine());
  EXPECT_EQ(facts.firmwareStrings, QStringList({"innotek GmbH", "VirtualBox"}));
  EXPECT_EQ(classifyVirtualMachine(facts).kind, "oracle");
}

TEST_F(LinuxProbeFiles, LogindRecordOfThisSessionSaysRemote) {
  ASSERT_TRUE(
      test::writeFile(dir.file("sessions/c7"), "UID=1000\nREMOTE=1\nREMOTE_HOST=10.1.2.3\n"));
  ASSERT_TRUE(test::writeFile(dir.file("sessions/c8"), "UID=1000\nREMOTE=0\n"));
  RemoteSessionFacts remote = runTask(probe({{"XDG_SESSION_ID", "c7"}}).remoteSession());
  EXPECT_TRUE(remote.logindRemote);
  EXPECT_EQ(remote.logindRemoteHost, "10.1.2.3");
  EXPECT_FALSE(runTask(probe({{"XDG_SESSION_ID", "c8"}}).remoteSession()).logindRemote);
  // A session id is a name, never a path.
  EXPECT_FALSE(runTask(probe({{"XDG_SESSION_ID", "../sessions/c7"}}).remoteSession()).logindRemote);
}

// ---- the real probes on this machine ----

// A copy of `sleep` under another name, as a student's renamed program would run.
class NamedProcess {
 public:
  NamedProcess(const QString& folder, const QString& name) : path_(folder + '/' + name) {
    QFile::copy(QStandardPaths::findExecutable("sleep"), path_);
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::ExeOwner);
    pid_ = fork();
    if (pid_ == 0) {
      const QByteArray p = path_.toLocal8Bit();
      execl(p.constData(), p.constData(), "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The kernel's name changes at exec: wait until the child shows it.
    const QString comm = QStringLiteral("/proc/%1/comm").arg(pid_);
    const bool named = QTest::qWaitFor(
        [&] { return test::readFile(comm).trimmed() == name.left(15).toUtf8(); }, 5000);
    EXPECT_TRUE(named) << "the child never took the name " << name.toStdString();
  }
  ~NamedProcess() { stop(); }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  QString path_;
  pid_t pid_ = -1;
};

TEST(LinuxProbeOnThisMachine, ARenamedSleepIsFoundAsTheProgramItIsNamedFor) {
  test::TempDir dir;
  LinuxEnvironmentProbe probe;
  // Names of this test's own, so that nothing else running on the machine is found, and
  // nothing else's verdict finds these; the second is longer than the kernel keeps.
  const QString tag = QString::number(getpid());
  const QString shortName = "anydesk-" + tag;
  const QString longName = tag + "-chrome-remote-desktop-host";
  EnvironmentMonitor monitor(probe, [&] {
    EnvironmentMonitor::Options o;
    o.programs = {{"AnyDesk", {}, {shortName}}, {"Chrome Remote Desktop", {}, {longName}}};
    return o;
  }());
  EXPECT_EQ(runTask(monitor.prohibitedPrograms()), QStringList());
  NamedProcess anydesk(dir.path(), shortName);
  NamedProcess crd(dir.path(), longName);
  EXPECT_EQ(runTask(monitor.prohibitedPrograms()),
            QStringList({"AnyDesk", "Chrome Remote Desktop"}));
  anydesk.stop();
  EXPECT_EQ(runTask(monitor.prohibitedPrograms()), QStringList({"Chrome Remote Desktop"}));
}

TEST(LinuxProbeOnThisMachine, OrvctlEnvironmentAgreesWithSystemdDetectVirt) {
  const QString detectVirt = QStandardPaths::findExecutable("systemd-detect-virt");
  if (detectVirt.isEmpty()) GTEST_SKIP() << "systemd-detect-virt is not installed";
  QProcess systemd;
  systemd.start(detectVirt, {"--vm"});
  ASSERT_TRUE(systemd.waitForFinished(10000));
  const QString kind = QString::fromUtf8(systemd.readAllStandardOutput()).trimmed();

  QProcess orvctl;
  orvctl.start(ORV_ORVCTL, {"environment"});
  ASSERT_TRUE(orvctl.waitForFinished(10000));
  ASSERT_EQ(orvctl.exitCode(), 0);
  const auto json = nlohmann::json::parse(orvctl.readAllStandardOutput().toStdString());
  EXPECT_EQ(json["virtual_machine"]["detected"].get<bool>(), kind != "none") << json.dump();
  EXPECT_EQ(QString::fromStdString(json["virtual_machine"]["kind"].get<std::string>()), kind);
  EXPECT_TRUE(json["remote_session"].contains("detected"));
  EXPECT_TRUE(json["prohibited_processes"].is_array());
  EXPECT_TRUE(json["displays"].is_number_integer());
}

TEST(LinuxProbeOnThisMachine, OrvctlEnvironmentReportsASshConnection) {
  QProcess orvctl;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("SSH_CONNECTION", "10.0.0.9 50000 10.0.0.2 22");
  orvctl.setProcessEnvironment(env);
  orvctl.start(ORV_ORVCTL, {"environment"});
  ASSERT_TRUE(orvctl.waitForFinished(10000));
  const auto json = nlohmann::json::parse(orvctl.readAllStandardOutput().toStdString());
  EXPECT_TRUE(json["remote_session"]["detected"].get<bool>());
  EXPECT_NE(json["remote_session"]["evidence"].get<std::string>().find("SSH_CONNECTION"),
            std::string::npos);
}

// ---- the start checks ----

// The monitor's answers as a test sets them, and what the checks show.
struct StartChecks {
  EnvironmentFinding remote, vm;
  std::vector<QStringList> programsEachCheck;  // the last one repeats
  bool refuse = false;
  std::vector<bool> checkAgainAnswers;  // the dialog's answers in order

  int programChecks = 0;
  std::vector<QString> warnings;
  std::vector<QStringList> dialogs;
  std::vector<EnvironmentFinding> notes;

  bool run() {
    IntegrityGuard::Queries q{
        []() -> QCoro::Task<bool> { co_return false; },
        []() -> QCoro::Task<bool> { co_return false; },
        []() -> QCoro::Task<bool> { co_return false; },
        []() -> QCoro::Task<bool> { co_return true; },
    };
    IntegrityGuard::Screen s{
        [] { return true; },
        [this](IntegrityGuard::Warning w) -> QCoro::Task<> {
          warnings.push_back(w.title);
          co_return;
        },
        []() -> QCoro::Task<> { co_return; },
        [this](QStringList programs) -> QCoro::Task<bool> {
          dialogs.push_back(programs);
          const bool again = dialogs.size() <= checkAgainAnswers.size()
                                 ? checkAgainAnswers[dialogs.size() - 1]
                                 : false;
          co_return again;
        },
    };
    IntegrityGuard::EnvironmentQueries e{
        [this]() -> QCoro::Task<EnvironmentFinding> { co_return remote; },
        [this]() -> QCoro::Task<EnvironmentFinding> { co_return vm; },
        [this]() -> QCoro::Task<QStringList> {
          const std::size_t i =
              std::min<std::size_t>(programChecks++, programsEachCheck.size() - 1);
          co_return QStringList(programsEachCheck[i]);  // co_return moves from an lvalue
        },
        refuse,
        [this](const EnvironmentFinding& f) { notes.push_back(f); },
    };
    return QCoro::waitFor(IntegrityGuard::verifyExamEnvironment(q, s, e));
  }
};

const EnvironmentFinding kVm{true, "kvm", "bit hypervisor CPU"};

TEST(EnvironmentStartChecks, APhysicalPcWithoutProgramsStarts) {
  StartChecks c;
  c.programsEachCheck = {{}};
  EXPECT_TRUE(c.run());
  EXPECT_TRUE(c.warnings.empty());
  EXPECT_TRUE(c.dialogs.empty());
}

TEST(EnvironmentStartChecks, ARemoteSessionRefusesBeforeAnythingElse) {
  StartChecks c;
  c.remote = {true, {}, "SSH_CONNECTION=…"};
  c.programsEachCheck = {{"AnyDesk"}};
  EXPECT_FALSE(c.run());
  EXPECT_EQ(c.warnings, std::vector<QString>{"SESI JARAK JAUH TERDETEKSI!!"});
  EXPECT_EQ(c.programChecks, 0);
}

TEST(EnvironmentStartChecks, AVirtualMachineIsLoggedAndLetThroughUnlessTheBuildRefusesIt) {
  StartChecks warn;
  warn.vm = kVm;
  warn.programsEachCheck = {{}};
  EXPECT_TRUE(warn.run());
  ASSERT_EQ(warn.notes.size(), 1u);
  EXPECT_EQ(warn.notes[0].kind, "kvm");
  EXPECT_TRUE(warn.warnings.empty());

  StartChecks refuse;
  refuse.vm = kVm;
  refuse.refuse = true;
  refuse.programsEachCheck = {{}};
  EXPECT_FALSE(refuse.run());
  EXPECT_EQ(refuse.warnings, std::vector<QString>{"MESIN VIRTUAL TERDETEKSI!!"});
  EXPECT_TRUE(refuse.notes.empty());
}

TEST(EnvironmentStartChecks, ProgramsKeepTheExamClosedUntilACheckAgainFindsNone) {
  StartChecks closed;
  closed.programsEachCheck = {{"AnyDesk", "OBS Studio"}, {"OBS Studio"}, {}};
  closed.checkAgainAnswers = {true, true};
  EXPECT_TRUE(closed.run());
  EXPECT_EQ(closed.dialogs, (std::vector<QStringList>{{"AnyDesk", "OBS Studio"}, {"OBS Studio"}}));

  StartChecks cancelled;
  cancelled.programsEachCheck = {{"AnyDesk"}};
  cancelled.checkAgainAnswers = {true, false};
  EXPECT_FALSE(cancelled.run());
  EXPECT_EQ(cancelled.dialogs.size(), 2u);
  EXPECT_EQ(cancelled.programChecks, 2);
}

// ---- the exam screen's watch ----

// A probe whose process list the test sets.
class ListedProcesses final : public EnvironmentProbe {
 public:
  ProbePlatform platform() const override { return ProbePlatform::Linux; }
  QCoro::Task<std::vector<std::string>> processNames() override {
    co_return std::vector<std::string>(names);
  }
  QCoro::Task<VirtualMachineFacts> virtualMachine() override { co_return VirtualMachineFacts(vm); }
  QCoro::Task<RemoteSessionFacts> remoteSession() override { co_return RemoteSessionFacts(remote); }
  QCoro::Task<int> displayCount() override { co_return 1; }
  std::vector<std::string> names;
  RemoteSessionFacts remote;
  VirtualMachineFacts vm;
};

TEST(EnvironmentWatchTest, ReportsEachProgramOnceWhenItAppearsAndAgainAfterItReturns) {
  ListedProcesses probe;
  EnvironmentMonitor::Options o;
  o.programs = kPrograms;
  EnvironmentMonitor monitor(probe, o);
  std::vector<std::pair<std::string, std::string>> violations;
  EnvironmentWatch watch(
      monitor,
      [&](const QString& t, const QString& m) {
        violations.emplace_back(t.toStdString(), m.toStdString());
      },
      std::chrono::hours(1));

  QCoro::waitFor(watch.check());
  EXPECT_TRUE(violations.empty());
  probe.names = {"bash", "obs"};
  QCoro::waitFor(watch.check());
  QCoro::waitFor(watch.check());
  probe.names = {"obs", "anydesk"};
  QCoro::waitFor(watch.check());
  probe.names = {};
  QCoro::waitFor(watch.check());
  probe.names = {"obs"};
  QCoro::waitFor(watch.check());
  probe.remote.sshConnection = "10.0.0.9 50000 10.0.0.2 22";
  QCoro::waitFor(watch.check());
  QCoro::waitFor(watch.check());

  using V = std::pair<std::string, std::string>;
  EXPECT_EQ(violations,
            (std::vector<V>{
                {"PROHIBITED_PROGRAM", "Program terlarang terdeteksi: OBS Studio"},
                {"PROHIBITED_PROGRAM", "Program terlarang terdeteksi: AnyDesk"},
                {"PROHIBITED_PROGRAM", "Program terlarang terdeteksi: OBS Studio"},
                {"REMOTE_SESSION",
                 "Sesi jarak jauh terdeteksi: SSH_CONNECTION=10.0.0.9 50000 10.0.0.2 22"},
            }));
}

TEST(EnvironmentWatchTest, ItsTimerChecks) {
  ListedProcesses probe;
  probe.names = {"anydesk"};
  EnvironmentMonitor::Options o;
  o.programs = kPrograms;
  EnvironmentMonitor monitor(probe, o);
  int violations = 0;
  EnvironmentWatch watch(
      monitor, [&](const QString&, const QString&) { ++violations; }, std::chrono::milliseconds(5));
  EXPECT_TRUE(QTest::qWaitFor([&] { return violations == 1; }, 5000));
}

TEST(EnvironmentMonitorTest, AskingTwiceForTheVirtualMachineGivesTheSameFinding) {
  ListedProcesses probe;
  probe.vm = {true, "KVMKVMKVM", {}};
  EnvironmentMonitor monitor(probe);
  const EnvironmentFinding first = QCoro::waitFor(monitor.virtualMachine());
  const EnvironmentFinding second = QCoro::waitFor(monitor.virtualMachine());
  EXPECT_EQ(first.kind, "kvm");
  EXPECT_EQ(second.kind, first.kind);
  EXPECT_EQ(second.evidence, first.evidence);
}

// The Windows module asks the host; the replies have the shape the host's dispatcher gives.
TEST(HostEnvironmentProbeTest, ReadsTheHostsRepliesIntoTheSameFindings) {
  test::TempDir dir;
  test::FakeClock clock;
  MessagePipe pipe;
  MethodChannel host(pipe.hostEnd(), kSecurityChannel);
  host.setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> r) {
    if (call.method == "listProcesses") {
      r->success(Value(ValueList{Value("explorer.exe"), Value("ANYDESK.EXE")}));
    } else if (call.method == "probeEnvironment") {
      r->success(Value(ValueMap{
          {Value("hypervisor_bit"), Value(true)},
          {Value("hypervisor_vendor"), Value("Microsoft Hv")},
          {Value("firmware"),
           Value(ValueList{Value("Microsoft Corporation"), Value("Virtual Machine")})},
          {Value("remote_session"), Value(true)},
          {Value("session_protocol"), Value(int32_t(2))},
          {Value("displays"), Value(int32_t(2))},
      }));
    } else {
      r->notImplemented();
    }
  });
  SecurityChannel channel(pipe.moduleEnd(), clock, dir.paths());
  HostEnvironmentProbe probe(channel);
  EnvironmentMonitor::Options o;
  o.programs = kPrograms;
  EnvironmentMonitor monitor(probe, o);
  const EnvironmentReport r = runTask(monitor.report());
  EXPECT_EQ(r.prohibitedPrograms, QStringList{"AnyDesk"});
  EXPECT_EQ(r.virtualMachine.kind, "microsoft");
  EXPECT_TRUE(r.remoteSession.detected);
  EXPECT_EQ(r.remoteSession.evidence, "GetSystemMetrics(SM_REMOTESESSION); protokol sesi WTS RDP");
  EXPECT_EQ(r.displays, 2);
}

TEST(HostEnvironmentProbeTest, AHostWithoutTheMethodsGivesAnEmptyAnswer) {
  test::TempDir dir;
  test::FakeClock clock;
  MessagePipe pipe;
  MethodChannel host(pipe.hostEnd(), kSecurityChannel);
  host.setMethodCallHandler(
      [](const MethodCall&, std::unique_ptr<MethodResult> r) { r->notImplemented(); });
  SecurityChannel channel(pipe.moduleEnd(), clock, dir.paths());
  HostEnvironmentProbe probe(channel);
  EnvironmentMonitor monitor(probe);
  const EnvironmentReport r = runTask(monitor.report());
  EXPECT_TRUE(r.prohibitedPrograms.isEmpty());
  EXPECT_FALSE(r.virtualMachine.detected);
  EXPECT_FALSE(r.remoteSession.detected);
  EXPECT_EQ(r.displays, 1);
}

TEST(EnvironmentReportJson, HasTheFieldsATechnicianReads) {
  EnvironmentReport r{kVm, {true, {}, "SSH_CONNECTION=x"}, {"AnyDesk"}, 2};
  EXPECT_EQ(environmentReportJson(r).dump(),
            R"({"virtual_machine":{"detected":true,"kind":"kvm","evidence":"bit hypervisor CPU"},)"
            R"("remote_session":{"detected":true,"evidence":"SSH_CONNECTION=x"},)"
            R"("prohibited_processes":["AnyDesk"],"displays":2})");
  EXPECT_EQ(environmentReportJson({}).at("virtual_machine").at("kind"), "none");
}

}  // namespace
}  // namespace orv
