#include "app/core/services/api_service.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>

#include "app/core/models/exit_code_digest.h"
#include "app/core/services/error_log.h"
#include "tests/support/fake_clock.h"
#include "tests/support/loopback_server.h"
#include "tests/support/qt_print.h"
#include "tests/support/run_task.h"
#include "tests/support/stalled_listener.h"
#include "tests/support/temp_dir.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using test::LoopbackServer;
using test::ScriptedReply;

const std::string kPath = "/api/resolve-exam";
const QString kOverloadMessage = QStringLiteral(
    "Server ujian sedang melayani banyak siswa secara bersamaan (Overload). Sistem akan mencoba "
    "menghubungkan kembali secara otomatis.");

class RecordingErrorLog final : public ErrorLog {
 public:
  struct Entry {
    QString message, type;
    Json extra;
  };
  QCoro::Task<> logError(QString message, QString type, std::optional<QString>,
                         std::optional<Json> extra) override {
    entries.push_back({message, type, extra.value_or(Json())});
    co_return;
  }
  std::vector<Entry> entries;
};

std::string nestedArrays(int n) {
  return std::string(size_t(n), '[') + std::string(size_t(n), ']');
}

int closedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  return probe.serverPort();
}

// A resolver on loopback that checks every request the way the exam server does and answers
// from a script.
class ResolverFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = AppConfig::fromBuildSettings();
    config_.serverBaseUrl = server_.baseUrl();
    server_.on("POST", kPath, [this](const test::RecordedRequest& r) { return check(r); });
  }

  ScriptedReply check(const test::RecordedRequest& r) {
    const Json body = Json::parse(r.body, nullptr, false);
    const bool bodyOk = body.is_object() && body.size() == 2 && body.begin().key() == "code" &&
                        body["code"].is_string() && body["timestamp"].is_string();
    if (!bodyOk) return fail("body");
    const std::string code = body["code"], ts = body["timestamp"];
    const QByteArray expected =
        QMessageAuthenticationCode::hash(QByteArray::fromStdString(code + ":" + ts),
                                         config_.signingKey, QCryptographicHash::Sha256)
            .toHex();
    if (r.header("X-App-Signature") != expected.toStdString()) return fail("signature");
    if (r.header("X-Request-Timestamp") != ts) return fail("timestamp header");
    if (ts != std::to_string(clock_.nowMs())) return fail("timestamp value");
    if (r.header("Content-Type") != "application/json") return fail("content type");
    if (r.header("Accept") != "application/json") return fail("accept");
    if (r.header("User-Agent") != "OrvanelExamBrowser/1.0") return fail("user agent");
    codes_.push_back(code);
    if (!replies_.empty()) {
      ScriptedReply next = replies_.front();
      if (replies_.size() > 1) replies_.pop_front();
      return next;
    }
    return ScriptedReply::json(404, R"({"message":"no script"})");
  }
  ScriptedReply fail(const std::string& what) {
    failures_.push_back(what);
    return ScriptedReply::json(401, R"({"message":"rejected by fixture"})");
  }

  // The last reply repeats.
  void script(std::vector<ScriptedReply> replies) {
    replies_.assign(replies.begin(), replies.end());
  }

  std::unique_ptr<ApiService> service(std::optional<HttpClient::Options> http = std::nullopt) {
    return std::make_unique<ApiService>(config_, dir_.paths().tempDir, log_, clock_, http);
  }

  template <typename T>
  T run(QCoro::Task<T> task) {
    // Sleeps on the fake clock end as soon as they are asked for.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [this] { clock_.advanceToNextDeadline(); });
    tick.start(1);
    return test::runTask(std::move(task));
  }

  ExamResolveResult resolve(const QString& input) {
    auto api = service();
    return run(api->resolveExamCode(input, [this](const QString& s) { statuses_ << s; }));
  }

  void TearDown() override {
    for (const auto& f : failures_) ADD_FAILURE() << "fixture refused the request: " << f;
  }

  LoopbackServer server_;
  test::FakeClock clock_;
  test::TempDir dir_;
  RecordingErrorLog log_;
  AppConfig config_;
  std::deque<ScriptedReply> replies_;
  std::vector<std::string> codes_;
  std::vector<std::string> failures_;
  QStringList statuses_;
};

TEST(ResolverSignature, MatchesIndependentHmac) {
  // openssl dgst -sha256 -hmac <key> over "MTK9A:1767225600000"
  EXPECT_EQ(ApiService::requestSignature("Tvx7-Qm2Lr9d-Ka4sPw8z-Hn3cUb6e-Yj5tRf0", "MTK9A",
                                         "1767225600000"),
            "79feda1863a5de31d5cce9e3d7906aa8644cad7be01c13c2286eaeb70890ef64");
}

TEST_F(ResolverFixture, SignedRequestAndSessionFromReply) {
  script({ScriptedReply::json(200, R"({"success":true,"exam_url":"https://u.example.org/x",
      "title":"UTS Matematika","exit_code":"rahasia-k9x","allowed_domains":["u.example.org"],
      "session_token":"srv-token"})")});
  const ExamResolveResult r = resolve("  mtk-9 a ");
  ASSERT_TRUE(r.ok()) << r.failure().message.toStdString();
  EXPECT_EQ(codes_, std::vector<std::string>{"MTK9A"});
  const ExamSession& s = r.session();
  EXPECT_EQ(s.code(), "MTK9A");
  EXPECT_EQ(s.examUrl(), "https://u.example.org/x");
  EXPECT_EQ(s.title(), "UTS Matematika");
  EXPECT_EQ(s.exitCode(), "RAHASIA-K9X");
  EXPECT_EQ(s.allowedDomains(), QStringList{"u.example.org"});
  EXPECT_EQ(s.sessionToken(), "srv-token");
  EXPECT_TRUE(statuses_.isEmpty());
  // Cached for the next time the server is down, with the exit code only as its digest.
  const auto cached = service()->cache().load("mtk9a");
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ(cached->exitCode(), std::nullopt);
  ASSERT_TRUE(cached->exitCodeDigest().has_value());
  EXPECT_TRUE(verifyExitCodeDigest("rahasia-k9x", *cached->exitCodeDigest()));
  EXPECT_FALSE(test::readFile(service()->cache().filePath()).contains("RAHASIA-K9X"));
}

TEST_F(ResolverFixture, WithTheProcessWriterTheSessionComesBeforeItsSave) {
  script({ScriptedReply::json(
      200, R"({"success":true,"exam_url":"https://u.example.org/x","exit_code":"k9x"})")});
  SessionCacheWriter writer;
  ApiService api(config_, dir_.paths().tempDir, log_, clock_, std::nullopt, &writer);
  const ExamResolveResult r = run(api.resolveExamCode("MTK9A"));
  ASSERT_TRUE(r.ok()) << r.failure().message.toStdString();

  // The digest and the save go on behind the opened exam; a cache lookup meanwhile sees it.
  EXPECT_TRUE(writer.busy());
  EXPECT_FALSE(api.cache().load("MTK9A").has_value());
  ApiService next(config_, dir_.paths().tempDir, log_, clock_, std::nullopt, &writer);
  const auto queued = run(next._loadCachedSession("mtk9a"));
  ASSERT_TRUE(queued.has_value());
  EXPECT_EQ(queued->examUrl(), "https://u.example.org/x");

  QCoro::waitFor(writer.idle());
  const auto cached = api.cache().load("MTK9A");
  ASSERT_TRUE(cached.has_value() && cached->exitCodeDigest().has_value());
  EXPECT_TRUE(verifyExitCodeDigest("K9X", *cached->exitCodeDigest()));
}

TEST_F(ResolverFixture, CodeFilterKeepsInputWhenNothingIsLeft) {
  script({ScriptedReply::json(200, R"({"success":true})")});
  ASSERT_TRUE(resolve("-").ok());
  EXPECT_EQ(codes_, std::vector<std::string>{"-"});
}

TEST_F(ResolverFixture, BlankInputSendsNothing) {
  const ExamResolveResult r = resolve("   \t ");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().kind, ExamResolveFailure::Kind::NotFound);
  EXPECT_EQ(r.failure().message, "Kode ujian atau URL tidak boleh kosong.");
  EXPECT_EQ(server_.requestCount(kPath), 0u);
}

TEST_F(ResolverFixture, OverloadedServerIsRetriedWithGrowingWaitsThenReported) {
  script({ScriptedReply::text(503, "busy")});
  const ExamResolveResult r = resolve("ABC12");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().kind, ExamResolveFailure::Kind::Network);
  EXPECT_EQ(r.failure().message, kOverloadMessage);
  EXPECT_EQ(server_.requestCount(kPath), 4u);

  const auto& sleeps = clock_.requestedSleeps();
  ASSERT_EQ(sleeps.size(), 3u);
  ASSERT_EQ(statuses_.size(), 3);
  for (int i = 0; i < 3; ++i) {
    const qint64 ms = sleeps[size_t(i)].count();
    const qint64 low = 2000LL * (i + 1) + 800;
    EXPECT_GE(ms, low);
    EXPECT_LE(ms, low + 1999);
    EXPECT_EQ(statuses_[i], QStringLiteral("Server ujian sedang padat (Antrean Otomatis %1/4)...\n"
                                           "Menghubungkan kembali dalam %2 detik, harap tenang.")
                                .arg(i + 1)
                                .arg((ms + 999) / 1000));
  }
  ASSERT_EQ(log_.entries.size(), 1u);
  EXPECT_EQ(log_.entries[0].type, "SERVER_OVERLOAD");
  EXPECT_EQ(log_.entries[0].extra["rawCode"], "ABC12");
  EXPECT_EQ(log_.entries[0].extra["statusCode"], 503);
  EXPECT_EQ(log_.entries[0].extra["errorType"], "badResponse");
}

TEST_F(ResolverFixture, ServerErrorEndsWithNetworkMessage) {
  script({ScriptedReply::text(500, "")});
  const ExamResolveResult r = resolve("ABC12");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().kind, ExamResolveFailure::Kind::Network);
  EXPECT_EQ(r.failure().message,
            "Terjadi masalah jaringan saat menghubungi server (HTTP 500 Internal Server Error). "
            "Periksa WiFi atau jaringan internet Anda.");
  EXPECT_EQ(clock_.requestedSleeps().size(), 3u);
  ASSERT_EQ(log_.entries.size(), 1u);
  EXPECT_EQ(log_.entries[0].type, "NETWORK_ERROR");
}

TEST_F(ResolverFixture, TimeoutsCountAsOverload) {
  ScriptedReply slow = ScriptedReply::json(200, R"({"success":true})");
  slow.delay = 1000ms;
  script({slow});
  HttpClient::Options http = ApiService::defaultHttpOptions(config_);
  http.receiveTimeout = 150ms;
  auto api = service(http);
  const ExamResolveResult r = run(api->_queryServerResolver("ABC12", "abc12", 2));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().message, kOverloadMessage);
  ASSERT_EQ(log_.entries.size(), 1u);
  EXPECT_EQ(log_.entries[0].extra["errorType"], "receiveTimeout");
  EXPECT_TRUE(log_.entries[0].extra["statusCode"].is_null());
}

TEST_F(ResolverFixture, OverloadIsAConnectTimeOutOrABusyStatusTheRestANetworkProblem) {
  test::StalledListener stalled;
  struct Case {
    const char* name;
    int status;  // 0: the connect times out
    bool overload;
  };
  for (const Case& c : {Case{"connect time-out", 0, true}, Case{"429", 429, true},
                        Case{"502", 502, true}, Case{"504", 504, true}, Case{"501", 501, false}}) {
    SCOPED_TRACE(c.name);
    log_.entries.clear();
    HttpClient::Options http = ApiService::defaultHttpOptions(config_);
    if (c.status == 0) {
      http.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(stalled.port()));
      http.connectTimeout = 150ms;
    } else {
      script({ScriptedReply::text(c.status, "sibuk")});
    }
    auto api = service(http);
    const ExamResolveResult r = run(api->_queryServerResolver("ABC12", "abc12", 1));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.failure().kind, ExamResolveFailure::Kind::Network);
    EXPECT_EQ(r.failure().message == kOverloadMessage, c.overload) << r.failure().message;
    ASSERT_EQ(log_.entries.size(), 1u);
    EXPECT_EQ(log_.entries[0].type, c.overload ? "SERVER_OVERLOAD" : "NETWORK_ERROR");
    EXPECT_EQ(log_.entries[0].extra["statusCode"], c.status ? Json(c.status) : Json(nullptr));
    if (c.status == 0) EXPECT_EQ(log_.entries[0].extra["errorType"], "connectionTimeout");
  }
}

// A link that carries a token and a plain exam URL both stand on the cache when the server
// refuses or does not know them, before any direct session is made.
TEST_F(ResolverFixture, TokenLinksAndUrlsFallBackToTheirCachedSession) {
  struct Case {
    const char* name;
    QString input;
    QString cacheKey;
    ScriptedReply reply;
  };
  const QString url = QStringLiteral("https://u.example.org/ujian?id=4");
  const std::vector<Case> cases = {
      {"token link, unknown", "https://ujian.orvanel.sch.id/s/go/MTK9A", "MTK9A",
       ScriptedReply::json(404, R"({"message":"tidak ada"})")},
      {"token link, refused", "https://ujian.orvanel.sch.id/masuk?code=MTK9A", "MTK9A",
       ScriptedReply::json(200, R"({"success":false})")},
      {"url, unknown", url, url, ScriptedReply::json(404, "{}")},
      {"url, refused", url, url, ScriptedReply::json(200, R"({"success":false})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service()->cache().save(c.cacheKey,
                            ExamSession(c.cacheKey, "https://u.example.org/cached", "Dari cache",
                                        std::nullopt, std::nullopt, {"u.example.org"}, "t"));
    script({c.reply});
    server_.clearRequests();
    const ExamResolveResult r = resolve(c.input);
    ASSERT_TRUE(r.ok()) << r.failure().message.toStdString();
    EXPECT_EQ(r.session().title(), "Dari cache");
    EXPECT_EQ(r.session().code(), c.cacheKey);
    EXPECT_EQ(server_.requestCount(kPath), 1u) << "asked once, then the cache";
  }
  EXPECT_TRUE(clock_.requestedSleeps().empty());
}

struct NotFoundCase {
  const char* name;
  ScriptedReply reply;
  QString message;
  const char* loggedType;  // nullptr: not logged
};

TEST_F(ResolverFixture, UnknownAndRefusedCodesAreNotRetried) {
  const QString onServer =
      QStringLiteral("Kode ujian atau QR Code \"ABC12\" tidak terdaftar pada server.");
  const std::vector<NotFoundCase> cases = {
      {"404 with json message", ScriptedReply::json(404, R"({"message":"Ujian sudah ditutup"})"),
       "Ujian sudah ditutup", "RESOLVE_NOT_FOUND"},
      {"404 with message in a text body",
       ScriptedReply::text(404, R"({"message":"Token kedaluwarsa"})"), "Token kedaluwarsa",
       "RESOLVE_NOT_FOUND"},
      {"400 without body", ScriptedReply::text(400, ""), onServer, "RESOLVE_NOT_FOUND"},
      {"404 with a message nested far too deep",
       ScriptedReply::json(404, R"({"message":)" + nestedArrays(100000) + R"(,"x":1})"), onServer,
       "RESOLVE_NOT_FOUND"},
      {"success as text is a refusal", ScriptedReply::json(200, R"({"success":"true"})"),
       "Kode ujian \"ABC12\" tidak sesuai atau sudah tidak aktif.", "TOKEN_INVALID"},
      {"refusal with message", ScriptedReply::json(200, R"({"success":false,"message":"Belum"})"),
       "Belum", "TOKEN_INVALID"},
      {"200 without body", ScriptedReply::text(200, ""),
       "Kode ujian atau QR Code \"ABC12\" tidak terdaftar.", nullptr},
      {"201", ScriptedReply::json(201, R"({"success":true})"),
       "Kode ujian atau QR Code \"ABC12\" tidak terdaftar.", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script({c.reply});
    server_.clearRequests();
    log_.entries.clear();
    const ExamResolveResult r = resolve("ABC12");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.failure().kind, ExamResolveFailure::Kind::NotFound);
    EXPECT_EQ(r.failure().message, c.message);
    EXPECT_EQ(server_.requestCount(kPath), 1u);
    if (c.loggedType) {
      ASSERT_EQ(log_.entries.size(), 1u);
      EXPECT_EQ(log_.entries[0].type, c.loggedType);
      EXPECT_EQ(log_.entries[0].message, c.message);
      EXPECT_EQ(log_.entries[0].extra["rawCode"], "ABC12");
    } else {
      EXPECT_TRUE(log_.entries.empty());
    }
  }
  EXPECT_TRUE(clock_.requestedSleeps().empty());
}

TEST_F(ResolverFixture, MalformedRepliesAndInputsAreOtherErrors) {
  struct Case {
    const char* name;
    QString input;
    ScriptedReply reply;
  };
  const std::vector<Case> cases = {
      {"reply not an object", "ABC12", ScriptedReply::json(200, "[1,2]")},
      {"reply not json", "ABC12", ScriptedReply::text(200, "<html>")},
      {"exam_url of the wrong type", "ABC12",
       ScriptedReply::json(200, R"({"success":true,"exam_url":5})")},
      {"malformed percent escape", "exam://%zz", ScriptedReply::json(200, "{}")},
      // Serialising members of such a reply would recurse once per level.
      {"reply nested far too deep", "ABC12",
       ScriptedReply::json(200, R"({"exit_code":)" + nestedArrays(100000) + R"(,"success":true})")},
      {"reply text nested far too deep", "ABC12",
       ScriptedReply::text(200, R"({"exit_code":)" + nestedArrays(100000) + R"(,"success":true})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script({c.reply});
    const ExamResolveResult r = resolve(c.input);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.failure().kind, ExamResolveFailure::Kind::Error);
    EXPECT_FALSE(r.failure().message.isEmpty());
  }
  EXPECT_TRUE(clock_.requestedSleeps().empty());
}

TEST_F(ResolverFixture, UnreachableServerFallsBackToCachedSessionAtOnce) {
  const ExamSession cached("ABC12", "https://u.example.org/cached", "Dari cache", "K9X",
                           std::nullopt, {"u.example.org"}, "t");
  service()->cache().save("ABC12", cached);
  config_.serverBaseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
  const ExamResolveResult r = resolve("abc12");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.session().examUrl(), "https://u.example.org/cached");
  EXPECT_EQ(r.session().exitCode(), std::nullopt);  // only its digest came back from disk
  ASSERT_TRUE(r.session().exitCodeDigest().has_value());
  EXPECT_EQ(statuses_, QStringList{"Server padat — memuat sesi dari memori lokal perangkat..."});
  EXPECT_TRUE(clock_.requestedSleeps().empty());
}

TEST_F(ResolverFixture, UnknownExamUrlOfAnyHostWithServerDownOpensOnlyWhenTheBuildSaysSo) {
  config_.serverBaseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
  config_.directUrlAnyHost = true;
  const QString url = "https://Ujian.Sekolah-Lain.example/tes?id=4";
  const ExamResolveResult r = resolve(url);
  ASSERT_TRUE(r.ok()) << r.failure().message.toStdString();
  const ExamSession& s = r.session();
  EXPECT_EQ(s.code(), url);
  EXPECT_EQ(s.examUrl(), url);
  EXPECT_EQ(s.title(), "Lembar Ujian (ujian.sekolah-lain.example)");
  EXPECT_EQ(s.allowedDomains(), (QStringList{"ujian.sekolah-lain.example", config_.serverHost,
                                             "127.0.0.1", "localhost"}));
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(s.sessionToken()).hasMatch());
  EXPECT_TRUE(clock_.requestedSleeps().empty());
  EXPECT_TRUE(statuses_.isEmpty());
  EXPECT_TRUE(service()->cache().load(url).has_value());
}

// Without the server and the cache, only the form and quiz platforms' own hosts open: a
// pasted URL of another site (one a student owns) is no exam.
TEST_F(ResolverFixture, UnknownExamUrlsOpenDirectlyOnlyOnFamilyHosts) {
  config_.serverBaseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
  struct Case {
    const char* url;
    const char* title;  // nullptr: refused
  };
  const Case cases[] = {
      {"https://docs.google.com/forms/d/e/x/viewform", "Google Forms Assessment"},
      {"https://forms.gle/abc", "Google Forms Assessment"},
      {"https://forms.office.com/r/x", "Microsoft Forms Assessment"},
      {"https://eu.quizizz.com/join?gc=1", "Quizizz Assessment"},
      {"http://claude.ai/new", nullptr},
      {"https://ujian.sekolah-lain.example/tes", nullptr},
      // Matched on the host itself, never on a piece of its text.
      {"https://docs.google.com.evil.example/forms/d/x", nullptr},
      {"https://notquizizz.com/join", nullptr},
      {"https://forms.office.com-login.example/r/x", nullptr},
      // A family domain's service the exam page would refuse makes no exam either.
      {"https://mail.google.com/mail/u/0/", nullptr},
      {"https://docs.google.com/document/d/1/edit", nullptr},
      {"https://docs.google.com/forms/d/1AbC/edit", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    log_.entries.clear();
    const QString url = QString::fromLatin1(c.url);
    const ExamResolveResult r = resolve(url);
    if (c.title) {
      ASSERT_TRUE(r.ok()) << r.failure().message.toStdString();
      EXPECT_EQ(r.session().title(), c.title);
      continue;
    }
    ASSERT_FALSE(r.ok());
    const QString host = QUrl(url).host();
    EXPECT_EQ(r.failure().kind, ExamResolveFailure::Kind::NotFound);
    EXPECT_EQ(r.failure().message,
              "URL ujian dari " + host +
                  " tidak dikenal oleh server ujian. Tanpa token, hanya ujian Google Forms, "
                  "Microsoft Forms dan Quizizz yang dapat dibuka langsung. Mintalah token ujian "
                  "kepada pengawas.");
    ASSERT_FALSE(log_.entries.empty());
    EXPECT_EQ(log_.entries.back().type, "DIRECT_URL_REFUSED");
    EXPECT_EQ(log_.entries.back().extra["host"], host.toStdString());
    EXPECT_EQ(log_.entries.back().extra["rawCode"], c.url);
    EXPECT_FALSE(service()->cache().load(url).has_value());
  }
}

TEST_F(ResolverFixture, ExamUrlAskedOnceThenServerSessionUsed) {
  script({ScriptedReply::json(200, R"({"success":true,"title":"Dari server"})")});
  const QString url = "https://u.example.org/ujian";
  const ExamResolveResult r = resolve(url);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.session().title(), "Dari server");
  EXPECT_EQ(codes_, std::vector<std::string>{url.toStdString()});
}

TEST_F(ResolverFixture, ServerLinkTokenIsResolvedAsCode) {
  script({ScriptedReply::json(200, R"({"success":true,"title":"Via link"})")});
  const ExamResolveResult r = resolve("https://ujian.orvanel.sch.id/s/go/MTK9A");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.session().code(), "MTK9A");
  EXPECT_EQ(codes_, std::vector<std::string>{"MTK9A"});
}

TEST_F(ResolverFixture, UrlWithExitCodeInPayloadOpensWithoutAsking) {
  const QString payload = R"({"exam_url":"https://forms.gle/abc","exit_code":"77","title":"Kuis"})";
  const ExamResolveResult r = resolve(QString::fromLatin1(payload.toUtf8().toBase64()));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.session().exitCode(), "77");
  EXPECT_EQ(r.session().title(), "Kuis");
  EXPECT_EQ(server_.requestCount(kPath), 0u);
}

TEST_F(ResolverFixture, DirectSessionFamilies) {
  struct Case {
    QString url;
    QString title;
    QString someExtra;
  };
  const std::vector<Case> cases = {
      {"https://docs.google.com/forms/d/x", "Google Forms Assessment", "accounts.google.com"},
      {"https://forms.office.com/r/x", "Microsoft Forms Assessment", "microsoftonline.com"},
      {"https://quizizz.com/join?gc=1", "Quizizz Assessment", "cf.quizizz.com"},
  };
  auto api = service();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    const QUrl uri(c.url);
    const ExamSession s =
        api->_buildDirectUrlSession(std::nullopt, std::nullopt, uri.host(), uri, c.url);
    EXPECT_EQ(s.title(), c.title);
    EXPECT_TRUE(s.allowedDomains().contains(c.someExtra));
    EXPECT_EQ(s.allowedDomains().mid(0, 4),
              (QStringList{uri.host(), config_.serverHost, "127.0.0.1", "localhost"}));
    // The page's own host is listed once although it is also a family host.
    EXPECT_EQ(s.allowedDomains().count(uri.host()), 1);
    const QStringList& d = s.allowedDomains();
    EXPECT_EQ(QSet<QString>(d.begin(), d.end()).size(), d.size());
    EXPECT_EQ(s.exitPasswordHash(), std::nullopt);
  }
  const QUrl uri("https://forms.gle/x");
  EXPECT_EQ(api->_buildDirectUrlSession("12", "Judul", "forms.gle", uri, uri.toString()).title(),
            "Judul");
}

}  // namespace
}  // namespace orv
