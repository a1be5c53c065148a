#include "app/core/models/exam_session.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <qcorotask.h>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include "app/core/json_nesting.h"
#include "app/core/models/exit_code_digest.h"
#include "app/core/services/api_service.h"
#include "app/core/services/error_log.h"
#include "app/core/services/session_cache.h"
#include "app/core/services/session_cache_writer.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_print.h"
#include "tests/support/temp_dir.h"

namespace orv {
namespace {

using Json = nlohmann::ordered_json;
const ExamSessionDefaults kDefaults{"https://ujian.example", "ujian.example"};

ExamSession sessionFrom(const char* json, const QString& code = "ABC12") {
  return ExamSession::fromJson(Json::parse(json), code, kDefaults);
}

TEST(ExamSessionFromJson, MembersAndDefaults) {
  const ExamSession empty = sessionFrom("{}");
  EXPECT_EQ(empty.code(), "ABC12");
  EXPECT_EQ(empty.examUrl(), "https://ujian.example");
  EXPECT_EQ(empty.title(), "Ujian Orvanel");
  EXPECT_EQ(empty.exitCode(), std::nullopt);
  EXPECT_EQ(empty.exitPasswordHash(), std::nullopt);
  EXPECT_EQ(empty.allowedDomains(), QStringList{"ujian.example"});
  EXPECT_EQ(empty.sessionToken(), "");

  const ExamSession nulls = sessionFrom(
      R"({"exam_url":null,"title":null,"exit_code":null,"exit_password_hash":null,
          "allowed_domains":null,"session_token":null})");
  EXPECT_EQ(nulls.examUrl(), "https://ujian.example");
  EXPECT_EQ(nulls.exitCode(), std::nullopt);

  EXPECT_EQ(sessionFrom(R"({"allowed_domains":"a.example"})").allowedDomains(),
            QStringList{"ujian.example"});
  EXPECT_EQ(sessionFrom(R"({"allowed_domains":{"a":1}})").allowedDomains(),
            QStringList{"ujian.example"});
  EXPECT_EQ(sessionFrom(R"({"allowed_domains":["a.example",5]})").allowedDomains(),
            (QStringList{"a.example", "5"}));
  EXPECT_EQ(sessionFrom(R"({"allowed_domains":[]})").allowedDomains(), QStringList{});
  EXPECT_EQ(sessionFrom(R"({"exit_code":1234})").exitCode(), "1234");
  EXPECT_EQ(sessionFrom(R"({"exit_code":"k9x"})").exitCode(), "K9X");
  EXPECT_EQ(sessionFrom(R"({"exit_password_hash":"h"})").exitPasswordHash(), "h");
}

TEST(ExamSessionFromJson, NonTextMembersAreTypeErrors) {
  for (const char* json : {R"({"exam_url":5})", R"({"title":true})", R"({"session_token":[]})",
                           R"({"exit_password_hash":{}})"}) {
    EXPECT_THROW(sessionFrom(json), ExamSessionTypeError) << json;
  }
}

std::string nestedArrays(int n) {
  return std::string(size_t(n), '[') + std::string(size_t(n), ']');
}

TEST(JsonNesting, CountsArraysAndObjectsNotBracketsInsideTexts) {
  const std::string brackets(100, '[');
  struct Case {
    std::string text;
    bool within;
  } cases[] = {
      {nestedArrays(64), true},
      {nestedArrays(65), false},
      {R"({"a":{"b":)" + nestedArrays(62) + "}}", true},
      {R"({"a":{"b":)" + nestedArrays(63) + "}}", false},
      {R"({"title":")" + brackets + R"("})", true},
      {R"({"title":"\")" + brackets + R"("})", true},  // an escaped quote
      {std::string(R"({"title":"\\","x":)") + nestedArrays(64) + "}",
       false},  // an escaped backslash
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jsonTextNestingWithin(c.text), c.within) << c.text.substr(0, 30);
    const Json parsed = Json::parse(c.text);
    EXPECT_EQ(jsonNestingWithin(parsed), c.within) << c.text.substr(0, 30);
  }
}

TEST(ExamSessionFromJson, NestingBeyondSixtyFourLevelsIsATypeError) {
  // The session object is the first level.
  EXPECT_EQ(
      sessionFrom(("{\"allowed_domains\":[" + nestedArrays(62) + "]}").c_str()).allowedDomains(),
      QStringList{QString::fromStdString(nestedArrays(62))});
  for (const std::string& json : {"{\"allowed_domains\":[" + nestedArrays(63) + "]}",
                                  "{\"exit_code\":" + nestedArrays(100000) + "}",
                                  "{\"ignored\":{\"a\":" + nestedArrays(64) + "}}"}) {
    EXPECT_THROW(sessionFrom(json.c_str()), ExamSessionTypeError) << json.substr(0, 40);
  }
}

TEST(ExitCodeDigest, VerifiesTheCodeInAnyCaseAndNothingElse) {
  const QString digest = makeExitCodeDigest("Rahasia77");
  EXPECT_TRUE(digest.startsWith("pbkdf2-sha256$120000$")) << digest.toStdString();
  EXPECT_FALSE(digest.contains("RAHASIA77", Qt::CaseInsensitive));
  EXPECT_NE(digest, makeExitCodeDigest("Rahasia77"));  // fresh salt every time
  EXPECT_TRUE(verifyExitCodeDigest("RAHASIA77", digest));
  EXPECT_TRUE(verifyExitCodeDigest("rahasia77", digest));
  EXPECT_FALSE(verifyExitCodeDigest("RAHASIA78", digest));
  EXPECT_FALSE(verifyExitCodeDigest("", digest));

  const QStringList parts = digest.split('$');
  for (const QString& bad : {QString(), QStringLiteral("RAHASIA77"), parts.mid(0, 3).join('$'),
                             QStringList{"pbkdf2-sha1", parts[1], parts[2], parts[3]}.join('$'),
                             QStringList{parts[0], "1000", parts[2], parts[3]}.join('$'),
                             QStringList{parts[0], "999999999", parts[2], parts[3]}.join('$'),
                             QStringList{parts[0], parts[1], "!!", parts[3]}.join('$'),
                             QStringList{parts[0], parts[1], parts[2], parts[2]}.join('$')}) {
    EXPECT_FALSE(verifyExitCodeDigest("RAHASIA77", bad)) << bad.toStdString();
  }
}

class SessionCacheTest : public ::testing::Test {
 protected:
  QString file() const { return cache.filePath(); }
  Json fileJson() const {
    return Json::parse(test::readFile(file()).toStdString(), nullptr, false);
  }

  test::TempDir dir;
  test::FakeClock clock{1767225600123};
  SessionCache cache{dir.paths().tempDir, kDefaults, clock};
};

TEST_F(SessionCacheTest, EntryLayoutWithoutClearTextExitCode) {
  const ExamSession s("mtk9a", "https://u.example/x", "UTS", "RAHASIA77", "hash",
                      {"u.example", "cdn.example"}, "tok");
  cache.save("mtk9a", s);
  EXPECT_TRUE(file().endsWith("/talvexor_sessions_cache.json"));
  const QByteArray raw = test::readFile(file());
  EXPECT_FALSE(raw.contains("RAHASIA77"));
  EXPECT_FALSE(raw.contains('\n'));  // no indentation

  const Json json = fileJson();
  ASSERT_TRUE(json.is_object());
  ASSERT_TRUE(json.contains("MTK9A"));
  const Json& e = json["MTK9A"];
  std::vector<std::string> keys;
  for (auto it = e.begin(); it != e.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"code", "exam_url", "title", "exit_code",
                                            "allowed_domains", "exit_password_hash",
                                            "session_token", "cached_at", "exit_code_digest"}));
  EXPECT_EQ(e["code"], "mtk9a");
  EXPECT_TRUE(e["exit_code"].is_null());
  EXPECT_EQ(e["allowed_domains"], Json::array({"u.example", "cdn.example"}));
  EXPECT_EQ(e["exit_password_hash"], "hash");
  EXPECT_EQ(QString::fromStdString(e["cached_at"]),
            QDateTime::fromMSecsSinceEpoch(clock.nowMs()).toString("yyyy-MM-ddTHH:mm:ss.zzz"));
  EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.123$)")
                  .match(QString::fromStdString(e["cached_at"]))
                  .hasMatch());

  const auto loaded = cache.load("MTK9A");
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->code(), "MTK9A");  // the key as the load gave it
  EXPECT_EQ(loaded->examUrl(), "https://u.example/x");
  EXPECT_EQ(loaded->exitCode(), std::nullopt);
  ASSERT_TRUE(loaded->exitCodeDigest().has_value());
  EXPECT_TRUE(verifyExitCodeDigest("rahasia77", *loaded->exitCodeDigest()));
  EXPECT_FALSE(verifyExitCodeDigest("RAHASIA", *loaded->exitCodeDigest()));
  EXPECT_TRUE(loaded->requiresExitCode());

  // Saved again (it came from the cache), the digest survives.
  cache.save("MTK9A", *loaded);
  EXPECT_EQ(cache.load("mtk9a")->exitCodeDigest(), loaded->exitCodeDigest());
}

TEST_F(SessionCacheTest, SessionWithoutExitCodeAndReplacedEntries) {
  cache.save("A1", ExamSession("A1", "https://a/1", "One", std::nullopt, std::nullopt, {}, ""));
  cache.save("B2", ExamSession("B2", "https://b/2", "Two", std::nullopt, std::nullopt, {}, ""));
  cache.save("a1", ExamSession("a1", "https://a/3", "Three", std::nullopt, std::nullopt, {}, ""));
  const Json json = fileJson();
  EXPECT_EQ(json.size(), 2u);
  EXPECT_TRUE(json["A1"]["exit_code_digest"].is_null());
  const auto a = cache.load("a1");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->examUrl(), "https://a/3");
  EXPECT_EQ(a->exitCode(), std::nullopt);
  EXPECT_EQ(a->exitCodeDigest(), std::nullopt);
  EXPECT_FALSE(a->requiresExitCode());
  EXPECT_EQ(cache.load("B2")->title(), "Two");
  EXPECT_EQ(cache.load("C3"), std::nullopt);
}

TEST_F(SessionCacheTest, FilesWithoutSessionsAreReplacedOthersKeepTheirEntries) {
  struct Case {
    const char* name;
    QByteArray content;
    bool keepsA1;
  };
  const std::vector<Case> cases = {
      {"array", R"([{"A1":{}}])", false},
      {"empty", "", false},
      {"blank", " \n", false},
      {"entry not an object", R"({"A1":"text"})", true},
      {"entry of the wrong type", R"({"A1":{"exam_url":7}})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(test::writeFile(file(), c.content));
    EXPECT_EQ(cache.load("A1"), std::nullopt);
    cache.save("B2", ExamSession("B2", "https://b", "T", std::nullopt, std::nullopt, {}, ""));
    const Json json = fileJson();
    ASSERT_TRUE(json.is_object());
    EXPECT_TRUE(json.contains("B2"));
    EXPECT_EQ(json.contains("A1"), c.keepsA1);
  }
}

// The cache lies in the shared temporary folder: a link planted at its name is not followed.
TEST_F(SessionCacheTest, APlantedLinkIsNeitherFollowedNorReplaced) {
  const QString outside = dir.file("outside.json");
  ASSERT_TRUE(test::writeFile(outside, "{}"));
  ASSERT_EQ(
      ::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(file()).constData()), 0);
  cache.save("A1", ExamSession("A1", "https://a", "T", std::nullopt, std::nullopt, {}, ""));
  EXPECT_EQ(test::readFile(outside), "{}");
  EXPECT_TRUE(QFileInfo(file()).isSymLink());
}

// Such a file may still hold the sessions of other exams: a save must not replace it.
TEST_F(SessionCacheTest, UnreadableOrUnparsableFileIsLeftAsItIsAndNotUpdated) {
  const ExamSession b2("B2", "https://b", "T", std::nullopt, std::nullopt, {}, "");
  const std::vector<std::pair<const char*, QByteArray>> cases = {
      {"broken", R"({"A1":{"code":"A1","exam_url":"https://a"},"A2":{)"},
      {"not UTF-8", "{\"A1\":{\"title\":\"\xff\xfe\"}}"},
      {"nested far too deep", QByteArray(R"({"A1":{"x":)") +
                                  QByteArray::fromStdString(nestedArrays(100000)) +
                                  R"(,"code":"A1"}})"},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(test::writeFile(file(), content));
    cache.save("B2", b2);
    EXPECT_EQ(test::readFile(file()), content);
    EXPECT_EQ(cache.load("B2"), std::nullopt);
  }
  // A folder where the file belongs cannot be read either.
  QFile::remove(file());
  ASSERT_TRUE(QDir().mkpath(file()));
  cache.save("B2", b2);
  EXPECT_TRUE(QFileInfo(file()).isDir());
}

TEST_F(SessionCacheTest, UnwritableFolderIsSwallowed) {
  const SessionCache blocked(file() + "/not-a-dir", kDefaults, clock);
  ASSERT_TRUE(test::writeFile(file(), "{}"));  // a file where the folder would be
  blocked.save("A1", ExamSession("A1", "https://a", "T", std::nullopt, std::nullopt, {}, ""));
  EXPECT_EQ(blocked.load("A1"), std::nullopt);
}

class NullErrorLog final : public ErrorLog {
 public:
  QCoro::Task<> logError(QString, QString, std::optional<QString>, std::optional<Json>) override {
    co_return;
  }
};

ExamSession withExitCode(const QString& code, const QString& url, const QString& exitCode) {
  return ExamSession(code, url, "T", exitCode, std::nullopt, {}, "");
}

TEST_F(SessionCacheTest, BackgroundWriterSavesInOrderAndAnswersForQueuedSaves) {
  SessionCacheWriter writer;
  writer.save(cache, "A1", withExitCode("A1", "https://a/1", "K1"));
  writer.save(cache, "B2", withExitCode("B2", "https://b/2", "K2"));
  writer.save(cache, "a1",
              ExamSession("a1", "https://a/3", "T", std::nullopt, std::nullopt, {}, ""));

  // Nothing written yet: the first digest is still being computed, but a load is answered.
  EXPECT_TRUE(writer.busy());
  EXPECT_FALSE(QFile::exists(file()));
  const auto queued = writer.pending(file(), "b2");
  ASSERT_TRUE(queued.has_value());
  EXPECT_EQ(queued->code(), "b2");
  EXPECT_EQ(queued->exitCode(), "K2");
  EXPECT_EQ(writer.pending(file(), "A1")->examUrl(), "https://a/3");  // the newest one
  EXPECT_FALSE(writer.pending(dir.file("other.json"), "A1").has_value());

  QCoro::waitFor(writer.idle());
  EXPECT_FALSE(writer.busy());
  EXPECT_FALSE(writer.pending(file(), "B2").has_value());
  EXPECT_EQ(cache.load("A1")->examUrl(), "https://a/3");
  const auto b = cache.load("B2");
  ASSERT_TRUE(b.has_value() && b->exitCodeDigest().has_value());
  EXPECT_TRUE(verifyExitCodeDigest("K2", *b->exitCodeDigest()));
}

TEST_F(SessionCacheTest, BackgroundWriterGoneWithSavesQueuedStillWritesThem) {
  {
    SessionCacheWriter writer;
    writer.save(cache, "A1", withExitCode("A1", "https://a/1", "K1"));
    writer.save(cache, "B2", withExitCode("B2", "https://b/2", "K2"));
  }
  for (const auto& [key, exitCode] : {std::pair{"A1", "K1"}, std::pair{"B2", "K2"}}) {
    const auto loaded = cache.load(key);
    ASSERT_TRUE(loaded.has_value() && loaded->exitCodeDigest().has_value()) << key;
    EXPECT_TRUE(verifyExitCodeDigest(exitCode, *loaded->exitCodeDigest())) << key;
  }
}

TEST_F(SessionCacheTest, DelayedWriterHoldsItsSaveAndStillWritesItWhenGoneFirst) {
  using namespace std::chrono_literals;
  {
    SessionCacheWriter writer(300ms);
    QElapsedTimer since;
    since.start();
    writer.save(cache, "A1", withExitCode("A1", "https://a/1", "K1"));
    QTest::qWait(100);  // the event loop runs; the save has not started
    EXPECT_TRUE(writer.busy());
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_EQ(writer.pending(file(), "a1")->examUrl(), "https://a/1");
    QCoro::waitFor(writer.idle());
    EXPECT_GE(since.elapsed(), 300);
    const auto a = cache.load("A1");
    ASSERT_TRUE(a.has_value() && a->exitCodeDigest().has_value());
    EXPECT_TRUE(verifyExitCodeDigest("K1", *a->exitCodeDigest()));
  }
  {
    SessionCacheWriter writer(std::chrono::hours(1));
    writer.save(cache, "B2", withExitCode("B2", "https://b/2", "K2"));
  }
  const auto b = cache.load("B2");
  ASSERT_TRUE(b.has_value() && b->exitCodeDigest().has_value());
  EXPECT_TRUE(verifyExitCodeDigest("K2", *b->exitCodeDigest()));
}

TEST_F(SessionCacheTest, ClientSessionTokenIsSha256OfCodeAndTime) {
  NullErrorLog log;
  test::FakeClock at(1767225600000);
  ApiService api(AppConfig::fromBuildSettings(), dir.paths().tempDir, log, at);
  // sha256sum of "https://forms.gle/x:1767225600000"
  EXPECT_EQ(api._generateClientSessionToken("https://forms.gle/x"),
            "3ae378ae83c7615947992b30121c7160a65ae5a6600c799dbe65a45ac8434a4f");
}

#ifdef ORV_CACHE_WRITER
TEST_F(SessionCacheTest, KilledWriterLeavesOldOrNewFileNeverABrokenOne) {
  for (int round = 0; round < 12; ++round) {
    QProcess writer;
    writer.start(ORV_CACHE_WRITER, {dir.paths().tempDir});
    ASSERT_TRUE(writer.waitForReadyRead(5000)) << "writer did not start";
    QThread::msleep(5 + QRandomGenerator::global()->bounded(40));
    writer.kill();
    writer.waitForFinished(5000);
    if (!QFile::exists(file())) continue;  // killed before its first save
    const QByteArray bytes = test::readFile(file());
    const Json json = Json::parse(bytes.toStdString(), nullptr, false);
    ASSERT_FALSE(json.is_discarded())
        << "round " << round << ": broken file of " << bytes.size() << " bytes";
    ASSERT_TRUE(json.is_object());
  }
  EXPECT_TRUE(cache.load("K0").has_value());
}
#endif

}  // namespace
}  // namespace orv
