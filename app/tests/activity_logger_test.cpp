#include "app/core/services/activity_logger.h"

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

AppConfig testConfig(const QUrl& server = QUrl("http://127.0.0.1:9")) {
  AppConfig c;
  c.versionName = "2.2.11";
  c.versionCode = 231;
  c.serverBaseUrl = server;
  return c;
}

class ActivityLoggerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::useJakartaLocalTime(); }

  ActivityLoggerTest() : paths(dir.paths()), clock(kStart) {}

  std::unique_ptr<ActivityLogger> makeLogger(const QUrl& server = QUrl("http://127.0.0.1:9")) {
    return std::make_unique<ActivityLogger>(testConfig(server), clock, paths);
  }
  QString logFile() const { return paths.tempFile(kActivityLogFile); }
  Json fileJson() const {
    return Json::parse(test::readFile(logFile()).toStdString(), nullptr, false);
  }
  std::vector<QString> fileMessages() const {
    std::vector<QString> out;
    for (const Json& e : fileJson()) out.push_back(QString::fromStdString(e["message"]));
    return out;
  }

  test::TempDir dir;
  AppPaths paths;
  FakeClock clock;
};

TEST_F(ActivityLoggerTest, FileHoldsEveryEntryInOrderWithItsKeys) {
  auto logger = makeLogger();
  test::ConsoleCapture console;
  QCoro::waitFor(
      logger->log("exam_start", "Layar ujian dibuka: Ujian IPA", "URL: https://x.test/a"));
  clock.advance(1234ms);
  QCoro::waitFor(logger->log("web_loaded", "Halaman selesai dimuat", ""));

  const QByteArray expected =
      R"j([{"timestamp":1767225600000,"time_str":"2026-01-01T07:00:00.000","category":"SYSTEM",)j"
      R"j("message":"ActivityLogger aktif (Perekaman aktivitas 1 jam terakhir)"},)j"
      R"j({"timestamp":1767225600000,"time_str":"2026-01-01T07:00:00.000","category":"EXAM_START",)j"
      R"j("message":"Layar ujian dibuka: Ujian IPA","details":"URL: https://x.test/a"},)j"
      R"j({"timestamp":1767225601234,"time_str":"2026-01-01T07:00:01.234","category":"WEB_LOADED",)j"
      R"j("message":"Halaman selesai dimuat","details":""}])j";
  EXPECT_EQ(test::readFile(logFile()), expected);
  EXPECT_EQ(
      console.withPrefix("[ActivityLogger]"),
      (QStringList{
          "[ActivityLogger] [SYSTEM] ActivityLogger aktif (Perekaman aktivitas 1 jam terakhir) ",
          "[ActivityLogger] [EXAM_START] Layar ujian dibuka: Ujian IPA (URL: https://x.test/a)",
          "[ActivityLogger] [WEB_LOADED] Halaman selesai dimuat ()"}));
}

TEST_F(ActivityLoggerTest, FormattedTextShowsTheLastHourOldestFirst) {
  auto logger = makeLogger();
  QCoro::waitFor(logger->init());
  clock.advance(65s);
  QCoro::waitFor(logger->log("main_menu", "Menu utama dibuka"));
  QCoro::waitFor(logger->log("web_loaded", "Halaman selesai dimuat", ""));
  QCoro::waitFor(logger->log("exam_start", "Layar ujian dibuka: T", "URL: https://e.test/"));
  EXPECT_EQ(logger->getLogsFormatted(),
            "=== REKAMAN AKTIVITAS 1 JAM TERAKHIR (Sejak 2026-01-01 06:01:05) ===\n\n"
            "[07:00:00] [SYSTEM] ActivityLogger aktif (Perekaman aktivitas 1 jam terakhir)\n"
            "[07:01:05] [MAIN_MENU] Menu utama dibuka\n"
            "[07:01:05] [WEB_LOADED] Halaman selesai dimuat\n"
            "[07:01:05] [EXAM_START] Layar ujian dibuka: T | Detail: URL: https://e.test/\n");
}

TEST_F(ActivityLoggerTest, EntriesOlderThanOneHourArePrunedAtTheBoundary) {
  auto logger = makeLogger();
  QCoro::waitFor(logger->log("A", "first"));  // logged at kStart together with the SYSTEM entry
  clock.advance(std::chrono::milliseconds(kActivityRetentionMs));
  QCoro::waitFor(logger->log("B", "exactly one hour later"));
  EXPECT_EQ(fileMessages().size(), 3u) << "an entry exactly 3,600,000 ms old stays";
  clock.advance(1ms);
  QCoro::waitFor(logger->log("C", "one more millisecond"));
  EXPECT_EQ(fileMessages(),
            (std::vector<QString>{"exactly one hour later", "one more millisecond"}));

  clock.advance(std::chrono::milliseconds(kActivityRetentionMs + 1));
  EXPECT_EQ(logger->getLogsFormatted(), "Belum ada rekaman aktivitas dalam 1 jam terakhir.");
}

TEST_F(ActivityLoggerTest, ReadingEntriesBackIsLenient) {
  const qint64 now = kStart + 5;
  struct Case {
    const char* json;
    ActivityLogEntry expected;
  };
  const std::vector<Case> cases = {
      {R"({"timestamp":1767225000000,"category":"X","message":"m","details":"d"})",
       {1767225000000, "X", "m", QString("d")}},
      {R"({"timestamp":"1767225000123","category":"X","message":"m"})",
       {1767225000123, "X", "m", std::nullopt}},
      {R"({"timestamp":"soon","category":"X","message":"m"})", {now, "X", "m", std::nullopt}},
      {R"({"timestamp":1.5,"category":"X","message":"m"})", {now, "X", "m", std::nullopt}},
      {R"({})", {now, "INFO", "", std::nullopt}},
      {R"({"timestamp":null,"category":null,"message":null,"details":null})",
       {now, "INFO", "", std::nullopt}},
      {R"({"timestamp":7,"category":"lower","message":42,"details":true})",
       {7, "lower", "42", QString("true")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(ActivityLogEntry::fromJson(Json::parse(c.json), now), c.expected);
  }
}

TEST_F(ActivityLoggerTest, StartupRestoresTheLastHourFromTheFile) {
  const QByteArray stored =
      R"([{"timestamp":1767225000000,"category":"EXAM_ATTEMPT","message":"old enough"},)"
      R"(5,"skip me",{"timestamp":"ab","message":"letters stay another hour"},)"
      R"({"timestamp":1767200000000,"message":"older than an hour"}])";
  ASSERT_TRUE(test::writeFile(logFile(), stored));
  auto logger = makeLogger();
  QCoro::waitFor(logger->init());
  EXPECT_EQ(fileMessages(),
            (std::vector<QString>{"old enough", "letters stay another hour",
                                  "ActivityLogger aktif (Perekaman aktivitas 1 jam terakhir)"}));
  EXPECT_EQ(logger->entries()[1].timestamp, kStart);
  EXPECT_EQ(logger->entries()[1].category, "INFO");
}

TEST_F(ActivityLoggerTest, MissingEmptyOrBrokenFilesStartWithTheSystemEntryOnly) {
  struct Case {
    const char* name;
    std::optional<QByteArray> content;
    bool complains;
  };
  const std::vector<Case> cases = {
      {"missing", std::nullopt, false},
      {"empty", QByteArray(), false},
      {"object", R"({"timestamp":1})", true},
      {"truncated", R"([{"timestamp":1,"mess)", true},
      {"nested far too deep", QByteArray(100000, '[') + QByteArray(100000, ']'), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(logFile());
    if (c.content) ASSERT_TRUE(test::writeFile(logFile(), *c.content));
    test::ConsoleCapture console;
    auto logger = makeLogger();
    QCoro::waitFor(logger->init());
    EXPECT_EQ(logger->entries().size(), 1u);
    EXPECT_EQ(fileJson().size(), 1u) << "the damaged file is overwritten";
    EXPECT_EQ(console.withPrefix("[ActivityLogger] Failed to load logs from disk: ").size(),
              c.complains ? 1 : 0);
  }
}

TEST_F(ActivityLoggerTest, EntryLoggedBeforeInitJoinsTheLoadedOnes) {
  ASSERT_TRUE(test::writeFile(logFile(), R"([{"timestamp":1767225000000,"message":"before"}])"));
  auto logger = makeLogger();
  // Nobody awaited init: both calls start at once, the log call first.
  auto logging = logger->log("EXAM_ATTEMPT", "Mencoba membuka ujian: ABC");
  auto initialising = logger->init();
  QCoro::waitFor(logging);
  QCoro::waitFor(initialising);
  EXPECT_EQ(
      fileMessages(),
      (std::vector<QString>{"before", "ActivityLogger aktif (Perekaman aktivitas 1 jam terakhir)",
                            "Mencoba membuka ujian: ABC"}));
}

TEST_F(ActivityLoggerTest, FailedSaveKeepsTheListAndTheNextSaveWritesEverything) {
  auto logger = makeLogger();
  QCoro::waitFor(logger->log("A", "one"));
  // A file where the temporary folder should be: nothing below it can be written.
  const QString realTemp = paths.tempDir;
  ASSERT_TRUE(QDir(realTemp).removeRecursively());
  ASSERT_TRUE(test::writeFile(realTemp, "not a folder"));
  {
    test::ConsoleCapture console;
    QCoro::waitFor(logger->log("B", "two"));
    EXPECT_EQ(console.withPrefix("[ActivityLogger] Failed to save logs to disk: ").size(), 1);
  }
  EXPECT_EQ(logger->entries().size(), 3u);
  ASSERT_TRUE(QFile::remove(realTemp));
  QCoro::waitFor(logger->log("C", "three"));
  EXPECT_EQ(fileMessages().size(), 4u);
}

// --- the one-hour activity report ---

class ActivityReportTest : public ActivityLoggerTest {
 protected:
  Json lastBody() const {
    const auto requests = server.requests();
    if (requests.empty()) return Json();
    return Json::parse(requests.back().body, nullptr, false);
  }
  test::LoopbackServer server;
};

TEST_F(ActivityReportTest, ReportCarriesTheNoteTheDiagnosticsAndTheRecord) {
  ASSERT_TRUE(test::writeFile(paths.tempFile(kAutofillDiagFile), "autofill: 3 fields\nok"));
  server.on("POST", "/api/report-error", test::ScriptedReply::json(200, R"({"success":true})"));
  auto logger = makeLogger(server.baseUrl());
  QCoro::waitFor(logger->init());
  clock.advance(1500ms);
  QCoro::waitFor(logger->log("MAIN_MENU", "Menu utama dibuka"));

  const OperationResult result = test::runTask(logger->sendReportToServer("  layar hitam  "));
  EXPECT_EQ(result, (OperationResult{true, "Laporan berhasil terkirim ke server Orvanel."}));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/report-error");
  EXPECT_EQ(requests[0].header("User-Agent"), "TalvexorExamBrowser/2.2.11 (ActivityLogger)");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  const Json body = lastBody();
  std::vector<std::string> keys;
  for (const auto& [k, v] : body.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"device_model", "os_version", "app_version", "error_type",
                                      "error_message", "additional_info", "timestamp"}));
  EXPECT_EQ(body["device_model"], "Windows PC / Laptop");
  EXPECT_EQ(body["os_version"], ActivityLogger::getOsDescription().toStdString());
  EXPECT_EQ(body["app_version"], "2.2.11+231 (Windows)");
  EXPECT_EQ(body["error_type"], "ACTIVITY_1HOUR_REPORT");
  EXPECT_EQ(body["error_message"], "layar hitam");
  EXPECT_EQ(body["timestamp"], "2026-01-01T07:00:01.500");
  EXPECT_EQ(body["additional_info"],
            "=== CATATAN PENGGUNA ===\nlayar hitam\n\n"
            "=== DIAGNOSTIK AUTOFILL TERAKHIR ===\nautofill: 3 fields\nok\n\n"
            "=== REKAMAN AKTIVITAS 1 JAM TERAKHIR (Sejak 2026-01-01 06:00:01) ===\n\n"
            "[07:00:00] [SYSTEM] ActivityLogger aktif (Perekaman aktivitas 1 jam terakhir)\n"
            "[07:00:01] [MAIN_MENU] Menu utama dibuka\n\n");
}

TEST_F(ActivityReportTest, BlankNoteGetsTheDefaultTexts) {
  server.on("POST", "/api/report-error", test::ScriptedReply::json(200, R"({"success":true})"));
  auto logger = makeLogger(server.baseUrl());
  test::runTask(logger->sendReportToServer(" \t\n "));
  const Json body = lastBody();
  EXPECT_EQ(body["error_message"], "Laporan Aktivitas 1 Jam Terakhir");
  EXPECT_EQ(body["additional_info"],
            "=== CATATAN PENGGUNA ===\n(Tidak ada catatan tambahan)\n\n"
            "Belum ada rekaman aktivitas dalam 1 jam terakhir.\n");
}

TEST_F(ActivityReportTest, RepliesBecomeResults) {
  struct Case {
    const char* name;
    test::ScriptedReply reply;
    bool success;
    QString message;  // a trailing '*' means "starts with"
  };
  const std::vector<Case> cases = {
      {"success false still succeeds",
       test::ScriptedReply::json(200, R"({"success":false,"message":"Diterima"})"), true,
       "Diterima"},
      {"no message", test::ScriptedReply::json(200, R"({"success":true})"), true,
       "Laporan berhasil terkirim ke server Orvanel."},
      {"JSON sent as text", test::ScriptedReply::text(200, R"({"message":"teks"})"), true, "teks"},
      {"201", test::ScriptedReply::json(201, R"({"message":"created"})"), false,
       "Server merespon dengan status 201"},
      {"200 without body", test::ScriptedReply::text(200, ""), false,
       "Server merespon dengan status 200"},
      {"500", test::ScriptedReply::json(500, R"({"message":"boom"})"), false,
       "Gagal mengirim laporan: *"},
      {"not JSON", test::ScriptedReply::text(200, "<html>"), false, "Gagal mengirim laporan: *"},
      {"array", test::ScriptedReply::json(200, "[1]"), false, "Gagal mengirim laporan: *"},
      {"dropped", test::ScriptedReply::drop(), false, "Gagal mengirim laporan: *"},
  };
  auto logger = makeLogger(server.baseUrl());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.enqueue("POST", "/api/report-error", c.reply);
    const OperationResult r = test::runTask(logger->sendReportToServer("x"));
    EXPECT_EQ(r.success, c.success);
    if (c.message.endsWith('*')) {
      EXPECT_TRUE(r.message.startsWith(c.message.chopped(1))) << r.message.toStdString();
      EXPECT_GT(r.message.size(), c.message.size() - 1) << "the failure's own text follows";
    } else {
      EXPECT_EQ(r.message, c.message);
    }
  }
}

TEST_F(ActivityReportTest, UnreachableServerIsAFailureResult) {
  auto logger = makeLogger(QUrl("http://127.0.0.1:1"));
  const OperationResult r = test::runTask(logger->sendReportToServer(""));
  EXPECT_FALSE(r.success);
  EXPECT_TRUE(r.message.startsWith("Gagal mengirim laporan: ")) << r.message.toStdString();
}

}  // namespace
}  // namespace orv
