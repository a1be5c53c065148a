// The entry screen with the environment monitor: the Linux probe reads process, firmware
// and session files that the test writes, so each case sets up the PC it needs.
#include "app/core/services/environment_monitor.h"
#include "app/tests/entry_test_fixture.h"
#include "app/views/entry/environment_dialogs.h"

namespace orv::test {
namespace {

class EntryEnvironment : public EntryFixture {
 protected:
  EntryEnvironment() {
    QDir(pc.path()).mkpath("proc");
    QDir(pc.path()).mkpath("dmi");
    LinuxEnvironmentProbe::Sources s;
    s.procDir = pc.file("proc").toStdString();
    s.dmiDir = pc.file("dmi");
    s.logindSessionsDir = pc.file("sessions");
    s.environment = [this](const char* name) { return env.value(QString::fromLatin1(name)); };
    s.cpu = [] { return VirtualMachineFacts{}; };
    probe = std::make_unique<LinuxEnvironmentProbe>(s);
    environment = nullptr;
  }
  void useMonitor(bool refuseVirtualMachines = false) {
    EnvironmentMonitor::Options o;
    o.programs = {{"AnyDesk", {"AnyDesk.exe"}, {"anydesk"}}};
    o.refuseVirtualMachines = refuseVirtualMachines;
    monitor = std::make_unique<EnvironmentMonitor>(
        *probe, o, [this](const QString& c, const QString& m) { notes << c + ": " + m; });
    environment = monitor.get();
  }
  void running(int pid, const QByteArray& name) {
    QDir(pc.path()).mkpath(QStringLiteral("proc/%1").arg(pid));
    ASSERT_TRUE(writeFile(pc.file(QStringLiteral("proc/%1/comm").arg(pid)), name + '\n'));
  }
  void ended(int pid) { QDir(pc.file(QStringLiteral("proc/%1").arg(pid))).removeRecursively(); }
  void virtualBox() { ASSERT_TRUE(writeFile(pc.file("dmi/sys_vendor"), "innotek GmbH\n")); }

  TempDir pc;
  QMap<QString, QString> env;
  std::unique_ptr<LinuxEnvironmentProbe> probe;
  std::unique_ptr<EnvironmentMonitor> monitor;
  QStringList notes;
};

TEST_F(EntryEnvironment, AProhibitedProgramKeepsTheExamClosedUntilItIsClosedAndCheckedAgain) {
  useMonitor();
  running(4242, "anydesk");
  script(sessionReply());
  show(QStringLiteral("TKN42"));
  ASSERT_TRUE(waitForDialog("PROGRAM TERLARANG AKTIF!!"));
  EXPECT_TRUE(dialogText().contains("Tutup program berikut sebelum memulai ujian: AnyDesk."));
  EXPECT_TRUE(resolvedCodes().empty());

  clickDialogButton("Periksa lagi");  // still running: the dialog comes back
  ASSERT_TRUE(waitForDialog("PROGRAM TERLARANG AKTIF!!"));
  EXPECT_TRUE(resolvedCodes().empty());

  ended(4242);
  clickDialogButton("Periksa lagi");
  ASSERT_TRUE(QTest::qWaitFor([&] { return sessions.size() == 1; }));
  EXPECT_EQ(resolvedCodes(), std::vector<std::string>{"TKN42"});
}

TEST_F(EntryEnvironment, CancellingTheProgramDialogEndsTheStart) {
  useMonitor();
  running(4242, "anydesk");
  show(QStringLiteral("TKN42"));
  ASSERT_TRUE(waitForDialog("PROGRAM TERLARANG AKTIF!!"));
  clickDialogButton("Batal");
  ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() == nullptr; }));
  QTest::qWait(50);
  EXPECT_TRUE(resolvedCodes().empty());
  EXPECT_FALSE(view->isBusy());
}

TEST_F(EntryEnvironment, ARemoteDisplayOrSshConnectionRefusesTheExam) {
  for (const auto& [name, value] : {std::pair{"DISPLAY", "host:10"},
                                    std::pair{"SSH_CONNECTION", "10.0.0.9 50000 10.0.0.2 22"}}) {
    SCOPED_TRACE(name);
    env.clear();
    env[name] = value;
    useMonitor();
    show(QStringLiteral("TKN42"));
    ASSERT_TRUE(waitForDialog("SESI JARAK JAUH TERDETEKSI!!"));
    EXPECT_TRUE(resolvedCodes().empty());
    window.reset();
  }
}

TEST_F(EntryEnvironment, AVirtualMachineIsMarkedAndLoggedOrRefusedAsTheBuildSays) {
  virtualBox();
  useMonitor();
  script(sessionReply());
  show();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return chip("Mesin Virtual")->mark() == entry::kMarkWarning; }));
  click(chip("Mesin Virtual"));
  ASSERT_TRUE(waitForDialog("7. Deteksi Mesin Virtual"));
  EXPECT_TRUE(dialogText().contains("Status: Mesin Virtual Terdeteksi (oracle)"));
  EXPECT_TRUE(dialogText().contains("Bukti: firmware: innotek GmbH"));
  clickDialogButton("Tutup");
  view->_handleStartExam("TKN42");
  ASSERT_TRUE(QTest::qWaitFor([&] { return sessions.size() == 1; }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notes.isEmpty(); }));
  EXPECT_TRUE(notes[0].startsWith("VIRTUAL_MACHINE: Ujian dibuka di mesin virtual (oracle)"));
  window.reset();

  useMonitor(/*refuseVirtualMachines=*/true);
  show(QStringLiteral("TKN42"));
  ASSERT_TRUE(waitForDialog("MESIN VIRTUAL TERDETEKSI!!"));
  EXPECT_EQ(chip("Mesin Virtual")->mark(), entry::kMarkFailed);
  EXPECT_EQ(sessions.size(), 1u);
}

TEST_F(EntryEnvironment, APhysicalPcShowsItsRowAsSafe) {
  useMonitor();
  show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return chip("Mesin Virtual")->mark() == entry::kMarkOk; }));
}

}  // namespace
}  // namespace orv::test
