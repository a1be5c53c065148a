// The resolver client against the real dev exam server process: the server checks the
// signature with its own HMAC, so a client that signs wrongly cannot pass.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include "app/core/services/api_service.h"
#include "app/core/services/error_log.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_print.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#ifdef ORV_DEV_EXAM_SERVER

namespace orv {
namespace {

using Json = nlohmann::ordered_json;

class SilentErrorLog final : public ErrorLog {
 public:
  QCoro::Task<> logError(QString, QString type, std::optional<QString>,
                         std::optional<Json>) override {
    types << type;
    co_return;
  }
  QStringList types;
};

class DevExamServerTest : public ::testing::Test {
 protected:
  void start(const QStringList& extraArgs = {}) {
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(ORV_DEV_EXAM_SERVER, QStringList{"--port", "0"} + extraArgs);
    ASSERT_TRUE(process_.waitForStarted(5000));
    static const QRegularExpression listening("listening on (http://127\\.0\\.0\\.1:\\d+)");
    QByteArray out;
    while (process_.waitForReadyRead(5000)) {
      out += process_.readAllStandardOutput();
      if (auto m = listening.match(QString::fromUtf8(out)); m.hasMatch()) {
        base_ = QUrl(m.captured(1));
        break;
      }
    }
    ASSERT_TRUE(base_.isValid()) << out.toStdString();
    config_ = AppConfig::fromBuildSettings();
    config_.serverBaseUrl = base_;
  }
  void TearDown() override {
    process_.terminate();
    if (!process_.waitForFinished(3000)) process_.kill();
  }

  ExamResolveResult resolve(const QString& input) {
    ApiService api(config_, dir_.paths().tempDir, log_, clock_);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [this] { clock_.advanceToNextDeadline(); });
    tick.start(1);
    return test::runTask(api.resolveExamCode(input, [this](const QString& s) { statuses_ << s; }));
  }

  QProcess process_;
  QUrl base_;
  AppConfig config_;
  test::TempDir dir_;
  SilentErrorLog log_;
  test::FakeClock clock_{QDateTime::currentMSecsSinceEpoch()};  // inside the server's window
  QStringList statuses_;
};

TEST_F(DevExamServerTest, ResolvesDemoExamsAndRefusesUnknownCodes) {
  start();
  const ExamResolveResult abc = resolve("abc-12");
  ASSERT_TRUE(abc.ok()) << abc.failure().message;
  EXPECT_EQ(abc.session().examUrl(), base_.toString() + "/exam/ABC12");
  EXPECT_EQ(abc.session().exitCode(), "KELUAR12");
  EXPECT_TRUE(abc.session().allowedDomains().contains("127.0.0.1"));

  const ExamResolveResult unknown = resolve("ZZZ99");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.failure().kind, ExamResolveFailure::Kind::NotFound);
  EXPECT_EQ(unknown.failure().message, "Kode ujian \"ZZZ99\" tidak ditemukan di server.");
}

TEST_F(DevExamServerTest, OverloadSwitchIsRiddenOutByRetries) {
  start({"--fail", "503:2", "--fail", "429"});
  const ExamResolveResult r = resolve("MTK9A");
  ASSERT_TRUE(r.ok()) << r.failure().message;
  EXPECT_EQ(r.session().title(), "Penilaian Harian Matematika 9A");
  EXPECT_EQ(clock_.requestedSleeps().size(), 3u);
  EXPECT_EQ(statuses_.size(), 3);
}

TEST_F(DevExamServerTest, WrongKeyOrStaleTimestampIsRejected) {
  start();
  config_.signingKey = "not-the-key-the-exam-server-knows-xxxx";
  ExamResolveResult r = resolve("ABC12");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().kind, ExamResolveFailure::Kind::Network);

  config_ = AppConfig::fromBuildSettings();
  config_.serverBaseUrl = base_;
  clock_.setNow(clock_.nowMs() - 3600 * 1000);
  r = resolve("ABC12");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().kind, ExamResolveFailure::Kind::Network);
  EXPECT_TRUE(log_.types.contains("NETWORK_ERROR"));
}

TEST_F(DevExamServerTest, FailurePlanCanChangeWhileRunning) {
  start();
  HttpClient http(ApiService::defaultHttpOptions(config_));
  HttpRequest set;
  set.method = "POST";
  set.url = "/dev/failures?plan=500:1,garbage";
  ASSERT_TRUE(test::runTask(http.send(set)).ok());
  // 500 is retried; the garbage answer then ends the conversation as a malformed reply.
  const ExamResolveResult r = resolve("ABC12");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().kind, ExamResolveFailure::Kind::Error);
  EXPECT_EQ(clock_.requestedSleeps().size(), 1u);
}

}  // namespace
}  // namespace orv

#endif
