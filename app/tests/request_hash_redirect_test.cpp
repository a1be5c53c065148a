// Where the exam page's request hash goes when the exam host redirects: two real loopback
// servers, the exam host and another host, each reached by its own name. The other host
// must never receive the hash, whatever redirected there: the page, an image, a fetch (with
// a preflight the other host allows) or a frame.
#include "app/core/services/request_hash.h"
#include "app/tests/helpers/exam_screen_fixture.h"
#include "tests/support/loopback_server.h"

namespace orv {
namespace {

const char kExamPage[] = R"(<!doctype html><html><body>
<p id="soal">Soal 1</p>
</body></html>)";

class RequestHashRedirectTest : public test::ExamScreenFixture {
 protected:
  // Once for the program: the engine reads its flags once, before the first profile.
  static void SetUpTestSuite() {
    if (exam_) return;
    exam_ = new test::LoopbackServer;
    other_ = new test::LoopbackServer;
    exam_->on("GET", "/exam", test::ScriptedReply::text(200, kExamPage, "text/html"));
    exam_->on("GET", "/own", test::ScriptedReply::text(200, "milik ujian"));
    for (const char* path : {"/go-page", "/go-image", "/go-fetch", "/go-frame"}) {
      test::ScriptedReply away = test::ScriptedReply::text(302, "");
      away.headers = {{"Location", std::string("http://lain.test/landed") + path}};
      exam_->on("GET", path, away);
    }
    test::ScriptedReply home = test::ScriptedReply::text(302, "");
    home.headers = {{"Location", "http://ujian.test/own"}};
    exam_->on("GET", "/go-own", home);
    // The other host lets every cross-origin request through, a preflight's header included.
    for (const char* path :
         {"/landed/go-page", "/landed/go-image", "/landed/go-fetch", "/landed/go-frame"}) {
      test::ScriptedReply r =
          test::ScriptedReply::text(200, "<!doctype html><p id=lain>lain</p>", "text/html");
      r.headers = {{"Access-Control-Allow-Origin", "*"}};
      other_->on("GET", path, r);
      test::ScriptedReply preflight = test::ScriptedReply::text(204, "");
      preflight.headers = {{"Access-Control-Allow-Origin", "*"},
                           {"Access-Control-Allow-Headers", "*"},
                           {"Access-Control-Allow-Methods", "GET"}};
      other_->on("OPTIONS", path, preflight);
    }
    // Test-only: the two names reach the two servers, before the first profile.
    qputenv(
        "QTWEBENGINE_CHROMIUM_FLAGS",
        "--host-resolver-rules=\"MAP ujian.test 127.0.0.1:" + QByteArray::number(exam_->port()) +
            ", MAP lain.test 127.0.0.1:" + QByteArray::number(other_->port()) + "\"");
  }
  void openExam() {
    openSession(ExamSession(QStringLiteral("UJIAN04"), QStringLiteral("http://ujian.test/exam"),
                            QStringLiteral("Ujian"), std::nullopt, std::nullopt,
                            {QStringLiteral("ujian.test"), QStringLiteral("lain.test")},
                            QStringLiteral("tok")));
  }

  // The first `method` request `server` received for `path`, once it has.
  static std::optional<test::RecordedRequest> received(test::LoopbackServer& server,
                                                       const std::string& path,
                                                       const std::string& method = "GET") {
    std::optional<test::RecordedRequest> found;
    (void)test::spinUntil(
        [&] {
          for (const auto& r : server.requests())
            if (r.path == path && r.method == method) return found = r, true;
          return false;
        },
        10000);
    return found;
  }

  QByteArray hashOf(const char* url) const { return requestHash(config.signingKey, QUrl(url)); }

  // Both suites of this program share them; they end with it.
  static inline test::LoopbackServer* exam_ = nullptr;
  static inline test::LoopbackServer* other_ = nullptr;
};

struct RedirectCase {
  const char* name;
  const char* start;  // page script that makes the request to /go-...
  const char* path;   // on the exam host
  bool carries;       // the exam host's own request carries its hash
  bool followed;      // the redirect reaches the other host
};
void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.name; }

class RequestHashRedirects : public RequestHashRedirectTest,
                             public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(RequestHashRedirects, TheOtherHostGetsNoHash) {
  const RedirectCase& c = GetParam();
  openExam();
  exam_->clearRequests();
  other_->clearRequests();
  js(QString::fromUtf8(c.start));

  const std::optional<test::RecordedRequest> first = received(*exam_, c.path);
  ASSERT_TRUE(first) << "the exam host was not asked";
  const std::string firstUrl = std::string("http://ujian.test") + c.path;
  EXPECT_EQ(first->header(kRequestHashHeader),
            c.carries ? hashOf(firstUrl.c_str()).toStdString() : "");

  const std::string landedPath = std::string("/landed") + c.path;
  if (c.followed) {
    ASSERT_TRUE(received(*other_, landedPath)) << "the redirect was not followed";
  } else {
    // A refused frame redirect ends in nothing the page or the engine reports, so the other
    // host is given the time a followed redirect takes many times over.
    test::spinFor(2000);
  }
  for (const test::RecordedRequest& r : other_->requests())
    EXPECT_EQ(r.header(kRequestHashHeader), "") << r.method << " " << r.path;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RequestHashRedirects,
    ::testing::Values(
        RedirectCase{"page", "location.href = '/go-page'", "/go-page", true, true},
        RedirectCase{"image", "const i = new Image(); i.src = '/go-image'; window.i = i;",
                     "/go-image", false, true},
        RedirectCase{"fetch", "fetch('/go-fetch', {mode: 'cors'}).catch(() => {})", "/go-fetch",
                     false, true},
        RedirectCase{"frame",
                     "const f = document.createElement('iframe'); f.src = '/go-frame';"
                     " document.body.appendChild(f);",
                     "/go-frame", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A page redirected within the exam host carries the hash of its own address.
TEST_F(RequestHashRedirectTest, ARedirectOnTheExamHostCarriesItsOwnHash) {
  openExam();
  exam_->clearRequests();
  js("location.href = '/go-own'");
  const std::optional<test::RecordedRequest> own = received(*exam_, "/own");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->header(kRequestHashHeader), hashOf("http://ujian.test/own").toStdString());
}

}  // namespace
}  // namespace orv
