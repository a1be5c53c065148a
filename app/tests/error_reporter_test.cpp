#include "app/core/services/error_reporter_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/tests/helpers/console_capture.h"
#include "app/tests/helpers/jakarta_time.h"
#include "tests/support/fake_clock.h"
#include "tests/support/loopback_server.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;

constexpr qint64 kStart = 1767225600000;  // 2026-01-01 07:00:00 in Jakarta

class ErrorReporterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::useJakartaLocalTime(); }

  ErrorReporterTest() : paths(dir.paths()), clock(kStart) {}

  std::unique_ptr<ErrorReporterService> makeService() {
    AppConfig c;
    c.versionName = "2.2.11";
    c.versionCode = 231;
    c.serverBaseUrl = server.baseUrl();
    return std::make_unique<ErrorReporterService>(c, clock, paths);
  }
  QString logFile() const { return paths.tempFile(kErrorLogFile); }
  Json fileJson() const {
    return Json::parse(test::readFile(logFile()).toStdString(), nullptr, false);
  }
  Json lastBody() const {
    const auto requests = server.requests();
    return requests.empty() ? Json() : Json::parse(requests.back().body, nullptr, false);
  }
  static QByteArray numberedLines(int count, const char* eol = "\n") {
    QByteArray out;
    for (int i = 1; i <= count; ++i) out += "line " + QByteArray::number(i) + eol;
    return out;
  }
  static std::string numberedJoined(int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) out += (i > from ? "\n" : "") + ("line " + std::to_string(i));
    return out;
  }

  test::TempDir dir;
  AppPaths paths;
  FakeClock clock;
  test::LoopbackServer server;
};

TEST_F(ErrorReporterTest, ItemsAreSavedNewestFirstWithEveryKey) {
  auto service = makeService();
  test::ConsoleCapture console;
  QCoro::waitFor(service->logError("Koneksi gagal", "network_error"));
  clock.advance(2500ms);
  QCoro::waitFor(service->logError("Ujian tidak ditemukan", "RESOLVE_NOT_FOUND",
                                   QString("#0 resolve"), Json{{"code", "ABC"}, {"attempt", 2}}));
  EXPECT_EQ(test::readFile(logFile()),
            R"([{"id":"1767225602500_1","timestamp":"2026-01-01T07:00:02.500",)"
            R"("type":"RESOLVE_NOT_FOUND","message":"Ujian tidak ditemukan",)"
            R"("stackTrace":"#0 resolve","extraInfo":{"code":"ABC","attempt":2},"isSent":false},)"
            R"({"id":"1767225600000_0","timestamp":"2026-01-01T07:00:00.000",)"
            R"("type":"NETWORK_ERROR","message":"Koneksi gagal",)"
            R"("stackTrace":null,"extraInfo":null,"isSent":false}])");
  EXPECT_EQ(console.withPrefix("[ErrorReporter]"),
            (QStringList{"[ErrorReporter] Logged: [NETWORK_ERROR] Koneksi gagal",
                         "[ErrorReporter] Logged: [RESOLVE_NOT_FOUND] Ujian tidak ditemukan"}));
}

TEST_F(ErrorReporterTest, FileKeepsTheSixtyNewestAndARestartLoadsThem) {
  auto service = makeService();
  for (int i = 1; i <= 61; ++i) QCoro::waitFor(service->logError(QString("e%1").arg(i), "X"));
  EXPECT_EQ(service->items().size(), 61u);
  const Json file = fileJson();
  ASSERT_EQ(file.size(), 60u);
  EXPECT_EQ(file.front()["message"], "e61");
  EXPECT_EQ(file.back()["message"], "e2");

  auto restarted = makeService();
  QCoro::waitFor(restarted->init());
  ASSERT_EQ(restarted->items().size(), 60u);
  EXPECT_EQ(restarted->items().front()->message, "e61");
  EXPECT_EQ(restarted->items().front()->id, QString("%1_60").arg(kStart));
}

TEST_F(ErrorReporterTest, ReadingItemsBackIsLenient) {
  const qint64 now = kStart + 7;
  struct Case {
    const char* json;
    QString id, type, message;
    std::optional<QString> stack;
    bool hasExtra, isSent;
    qint64 timestampUs;
  };
  const std::vector<Case> cases = {
      {R"({"id":"1_0","timestamp":"2026-01-01T07:00:00.123456","type":"T","message":"m",)"
       R"("stackTrace":"s","extraInfo":{"a":1},"isSent":true})",
       "1_0", "T", "m", QString("s"), true, true, kStart * 1000 + 123456},
      {R"({})", QString::number(now), "ERROR", "", std::nullopt, false, false, now * 1000},
      {R"({"id":5,"timestamp":"gestern","type":null,"stackTrace":null,"extraInfo":[1],)"
       R"("isSent":"true"})",
       "5", "ERROR", "", std::nullopt, false, false, now * 1000},
      {R"({"timestamp":"2026-01-01T00:00:00Z","isSent":1})", QString::number(now), "ERROR", "",
       std::nullopt, false, false, kStart * 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const ErrorLogItem item = ErrorLogItem::fromJson(Json::parse(c.json), now);
    EXPECT_EQ(item.id, c.id);
    EXPECT_EQ(item.type, c.type);
    EXPECT_EQ(item.message, c.message);
    EXPECT_EQ(item.stackTrace, c.stack);
    EXPECT_EQ(item.extraInfo.has_value(), c.hasExtra);
    EXPECT_EQ(item.isSent, c.isSent);
    EXPECT_EQ(item.timestampUs, c.timestampUs);
  }
  // Microseconds survive a round trip through the file's text.
  const ErrorLogItem item = ErrorLogItem::fromJson(Json::parse(cases[0].json), now);
  EXPECT_EQ(item.toJson()["timestamp"], "2026-01-01T07:00:00.123456");
}

TEST_F(ErrorReporterTest, BrokenFileStartsEmptyAndSaysSo) {
  for (const QByteArray& content :
       {QByteArray(R"({"not":"a list"})"),
        QByteArray("[{\"a\":") + QByteArray(100000, '[') + QByteArray(100000, ']') + "}]"}) {
    ASSERT_TRUE(test::writeFile(logFile(), content));
    auto service = makeService();
    test::ConsoleCapture console;
    QCoro::waitFor(service->init());
    EXPECT_TRUE(service->items().empty());
    EXPECT_EQ(console.withPrefix("[ErrorReporter] Failed loading logs from disk: ").size(), 1);
  }
}

TEST_F(ErrorReporterTest, ReportCarriesTheItemAndTheFiveTails) {
  ASSERT_TRUE(test::writeFile(paths.tempFile("talvexor_native_debug.log"), numberedLines(10)));
  ASSERT_TRUE(test::writeFile(paths.tempFile("talvexor_irm_install.log"), numberedLines(100)));
  ASSERT_TRUE(
      test::writeFile(paths.tempFile("talvexor_inno_setup.log"), numberedLines(100, "\r\n")));
  ASSERT_TRUE(test::writeFile(paths.machineFile("agent_install_debug.log"), "agent machine\n"));
  ASSERT_TRUE(test::writeFile(paths.tempFile("agent_install_debug.log"), "agent temp\n"));
  server.on("POST", "/api/report-error", test::ScriptedReply::json(200, R"({"success":true})"));

  auto service = makeService();
  QCoro::waitFor(service->logError("Pembaruan gagal", "update_error", QString("trace"),
                                   Json{{"update_log_tail", "from caller"}, {"step", "download"}}));
  EXPECT_TRUE(test::runTask(service->sendReport(service->items().front())));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("User-Agent"), "TalvexorExamBrowser/2.2.11 (Debugger)");
  const Json body = lastBody();
  std::vector<std::string> keys;
  for (const auto& [k, v] : body.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"device_model", "os_version", "app_version",
                                            "error_type", "error_message", "stack_trace",
                                            "additional_info", "timestamp"}));
  EXPECT_EQ(body["app_version"], "2.2.11+231");
  EXPECT_EQ(body["error_type"], "UPDATE_ERROR");
  EXPECT_EQ(body["error_message"], "Pembaruan gagal");
  EXPECT_EQ(body["stack_trace"], "trace");
  EXPECT_EQ(body["timestamp"], "2026-01-01T07:00:00.000");
  EXPECT_EQ(body["os_version"].get<std::string>().rfind("windows ", 0), 0u);

  const Json& info = body["additional_info"];
  Json expected = Json::object();
  expected["update_log_tail"] = "(tidak ada)";  // the real tail replaces the caller's entry
  expected["step"] = "download";
  expected["native_debug_tail"] = numberedJoined(1, 10);
  expected["irm_install_log_tail"] = numberedJoined(71, 100);
  expected["inno_setup_log_tail"] = numberedJoined(76, 100);
  expected["agent_install_log_tail"] = "agent machine";
  EXPECT_EQ(info.dump(), expected.dump());
}

TEST_F(ErrorReporterTest, AgentTailFallsBackToTheTemporaryFolder) {
  ASSERT_TRUE(test::writeFile(paths.tempFile("agent_install_debug.log"), "agent temp\n"));
  server.on("POST", "/api/report-error", test::ScriptedReply::json(200, R"({"success":true})"));
  auto service = makeService();
  QCoro::waitFor(service->logError("x", "X"));
  test::runTask(service->sendReport(service->items().front()));
  EXPECT_EQ(lastBody()["additional_info"]["agent_install_log_tail"], "agent temp");
}

TEST_F(ErrorReporterTest, TailsOfOddFiles) {
  const QString invalid = paths.tempFile("invalid.log");
  ASSERT_TRUE(test::writeFile(invalid, "ok\n\xff\xfe broken\n"));
  const QString folder = paths.tempFile("a_folder.log");
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(test::writeFile(paths.tempFile("empty.log"), ""));
  ASSERT_TRUE(test::writeFile(paths.tempFile("blank_lines.log"), "a\n\n\nb"));

  EXPECT_EQ(readFileTail(paths.tempFile("missing.log"), 25), "(tidak ada)");
  EXPECT_EQ(readFileTail(paths.tempFile("empty.log"), 25), "");
  EXPECT_EQ(readFileTail(paths.tempFile("blank_lines.log"), 3), "\n\nb");
  EXPECT_TRUE(readFileTail(invalid, 25).startsWith("(gagal baca " + invalid + ": "));
  EXPECT_TRUE(readFileTail(folder, 25).startsWith("(gagal baca " + folder + ": "));
  EXPECT_TRUE(readFileTail(folder, 25).endsWith(")"));
}

TEST_F(ErrorReporterTest, OnlyASuccessTrueBodyAcceptsTheReport) {
  struct Case {
    const char* name;
    test::ScriptedReply reply;
    bool accepted;
    bool logsFailure;
  };
  const std::vector<Case> cases = {
      {"success true", test::ScriptedReply::json(200, R"({"success":true})"), true, false},
      {"success true as text", test::ScriptedReply::text(200, R"({"success":true})"), true, false},
      {"success false", test::ScriptedReply::json(200, R"({"success":false})"), false, false},
      {"success false as text", test::ScriptedReply::text(200, R"({"success":false})"), false,
       false},
      {"success as string", test::ScriptedReply::json(200, R"({"success":"true"})"), false, false},
      {"201", test::ScriptedReply::json(201, R"({"success":true})"), false, false},
      {"200 without body", test::ScriptedReply::text(200, ""), false, false},
      {"500", test::ScriptedReply::json(500, R"({"success":true})"), false, true},
      {"not JSON", test::ScriptedReply::text(200, "OK"), false, true},
      {"dropped", test::ScriptedReply::drop(), false, true},
  };
  auto service = makeService();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(logFile());
    QCoro::waitFor(service->logError(c.name, "X"));
    const auto item = service->items().front();
    server.enqueue("POST", "/api/report-error", c.reply);
    test::ConsoleCapture console;
    EXPECT_EQ(test::runTask(service->sendReport(item)), c.accepted);
    EXPECT_EQ(item->isSent, c.accepted);
    EXPECT_EQ(fileJson()[0]["isSent"], c.accepted) << "an accepted report is saved as sent";
    EXPECT_EQ(console.withPrefix("[ErrorReporter] Failed sending report to server: ").size(),
              c.logsFailure ? 1 : 0);
  }
}

TEST_F(ErrorReporterTest, SendingAllPendingSkipsSentItemsAndLateArrivals) {
  auto service = makeService();
  for (const char* m : {"old", "sent", "new"}) QCoro::waitFor(service->logError(m, "X"));
  service->items()[1]->isSent = true;  // "sent"
  server.on("POST", "/api/report-error", [](const test::RecordedRequest& r) {
    auto reply = test::ScriptedReply::json(200, R"({"success":true})");
    reply.delay = 30ms;
    return reply;
  });

  auto pass = service->sendAllPendingReports();
  // Logged while the first report is on its way: left for the next pass.
  QCoro::waitFor(service->logError("late", "X"));
  EXPECT_EQ(test::runTask(std::move(pass)), 2);

  std::vector<std::string> sent;
  for (const auto& r : server.requests())
    sent.push_back(Json::parse(r.body)["error_message"].get<std::string>());
  EXPECT_EQ(sent, (std::vector<std::string>{"new", "old"}));
  EXPECT_FALSE(service->items().front()->isSent);
  EXPECT_EQ(service->items().front()->message, "late");
  EXPECT_EQ(test::runTask(service->sendAllPendingReports()), 1);
}

TEST_F(ErrorReporterTest, HookEntryPointsLogTheirTypes) {
  auto service = makeService();
  service->recordFrameworkError({"RenderFlex overflowed", "widgets library",
                                 "while laying out EntryView", QString("#0 layout")});
  service->recordPlatformError("Null check operator", QString("#0 main"));
  const auto& items = service->items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->type, "PLATFORM_ERROR");
  EXPECT_EQ(items[0]->stackTrace, QString("#0 main"));
  EXPECT_EQ(items[1]->type, kFrameworkErrorType);
  EXPECT_EQ(items[1]->message, "RenderFlex overflowed");
  EXPECT_EQ(*items[1]->extraInfo,
            Json::parse(R"({"library":"widgets library","context":"while laying out EntryView"})"));
  EXPECT_EQ(fileJson().size(), 2u);
}

}  // namespace
}  // namespace orv
