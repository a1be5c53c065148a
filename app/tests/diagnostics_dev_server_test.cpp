// The diagnostics services against the real dev exam server process: reports land as files
// in its report folder, and the proctor console's switch drives the exit lock.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include "app/core/services/activity_logger.h"
#include "app/core/services/error_reporter_service.h"
#include "app/core/services/proctor_lock_service.h"
#include "app/core/services/security_channel.h"
#include "orv/message_pipe.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#ifdef ORV_DEV_EXAM_SERVER

namespace orv {
namespace {

int freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

class DiagnosticsDevServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    paths = dir.paths();
    reportDir = dir.file("reports");
    proctorPort = freePort();
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start(ORV_DEV_EXAM_SERVER, {"--port", "0", "--proctor-port",
                                       QString::number(proctorPort), "--report-dir", reportDir});
    ASSERT_TRUE(server.waitForStarted(5000));
    static const QRegularExpression listening("listening on (http://127\\.0\\.0\\.1:\\d+)");
    QByteArray out;
    while (!base.isValid() && server.waitForReadyRead(5000)) {
      out += server.readAllStandardOutput();
      if (auto m = listening.match(QString::fromUtf8(out)); m.hasMatch())
        base = QUrl(m.captured(1));
    }
    ASSERT_TRUE(base.isValid()) << out.toStdString();
    config.versionName = "2.2.11";
    config.versionCode = 231;
    config.serverBaseUrl = base;
  }
  void TearDown() override {
    server.terminate();
    if (!server.waitForFinished(3000)) server.kill();
  }
  void switchLock(bool on) {
    HttpClient http({});
    const auto r = test::runTask(http.send(
        {"POST",
         QString("http://127.0.0.1:%1/exit-lock/%2").arg(proctorPort).arg(on ? "on" : "off")}));
    ASSERT_TRUE(r.ok());
  }

  test::TempDir dir;
  AppPaths paths;
  QString reportDir;
  int proctorPort = 0;
  QProcess server;
  QUrl base;
  AppConfig config;
  test::FakeClock clock;
};

TEST_F(DiagnosticsDevServerTest, ReportsAreStoredAsFiles) {
  ErrorReporterService errors(config, clock, paths);
  QCoro::waitFor(errors.logError("Koneksi gagal", "network_error"));
  EXPECT_EQ(test::runTask(errors.sendAllPendingReports()), 1);
  EXPECT_TRUE(errors.items().front()->isSent);

  ActivityLogger activity(config, clock, paths);
  const OperationResult r = test::runTask(activity.sendReportToServer("tes"));
  EXPECT_TRUE(r.success);
  EXPECT_TRUE(r.message.startsWith("Laporan diterima")) << r.message.toStdString();

  const QStringList files = QDir(reportDir).entryList({"*.json"}, QDir::Files, QDir::Name);
  ASSERT_EQ(files.size(), 2);
  const Json first = Json::parse(test::readFile(QDir(reportDir).filePath(files[0])).toStdString());
  EXPECT_EQ(first["error_type"], "NETWORK_ERROR");
  EXPECT_TRUE(first["additional_info"].is_object());
  const Json second = Json::parse(test::readFile(QDir(reportDir).filePath(files[1])).toStdString());
  EXPECT_EQ(second["error_type"], "ACTIVITY_1HOUR_REPORT");
}

TEST_F(DiagnosticsDevServerTest, ConsoleSwitchDrivesTheExitLock) {
  MessagePipe pipe;
  SecurityChannel channel(pipe.moduleEnd(), clock, paths, {[](int) {}, nullptr});
  ASSERT_TRUE(
      test::writeFile(paths.machineFile(kProctorStateFile), R"({"proctor_ip":"127.0.0.1"})"));
  ActivityLogger activity(config, clock, paths);
  ProctorLockService lock(channel, clock, activity, paths, proctorPort, config.serverBaseUrl, 7);
  lock.start();
  const auto poll = [&] {
    clock.advanceToNextDeadline();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.sleeperCount() == 1; }, 5000));
  };
  poll();
  EXPECT_FALSE(lock.exitLocked());
  switchLock(true);
  poll();
  EXPECT_TRUE(lock.exitLocked());
  switchLock(false);
  poll();
  EXPECT_FALSE(lock.exitLocked());
}

}  // namespace
}  // namespace orv

#endif
