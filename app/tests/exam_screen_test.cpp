// The exam screen on real Chromium pages from the dev exam server: the opening steps, the
// allow-list at work in the page, the page script after each load, and the waiting page.
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QToolButton>

#include "app/core/services/session_marker.h"
#include "app/tests/helpers/exam_screen_fixture.h"
#include "app/views/exam/exam_top_bar.h"
#include "app/views/exam/waiting_page.h"
#include "app/views/ui/buttons.h"
#include "tests/support/loopback_server.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

class ExamScreenTest : public test::ExamScreenFixture {
 protected:
  QString url() { return js(QStringLiteral("location.href")).toString(); }
  void click(const QString& id) {
    js(QStringLiteral("document.getElementById('%1').click()").arg(id));
  }
  QString noticeText() const {
    return window.currentNotice() ? window.currentNotice()->text() : QString();
  }
};

TEST_F(ExamScreenTest, OpeningLogsWritesTheMarkerEmptiesTheClipboardAndRequestsTheLockdown) {
  QGuiApplication::clipboard()->setText(QStringLiteral("contekan"));
  open(QStringLiteral("/exam/UJIAN01/viewform"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
  EXPECT_GE(host.count("enableLockdown"), 1);

  const auto& first = activity.entries();
  auto start = std::find_if(first.begin(), first.end(),
                            [](const ActivityLogEntry& e) { return e.category == "EXAM_START"; });
  ASSERT_NE(start, first.end());
  EXPECT_EQ(start->message, "Layar ujian dibuka: Ujian Contoh");
  EXPECT_EQ(start->details, "URL: " + server().url("/exam/UJIAN01/viewform"));

  // Written on a worker thread.
  ASSERT_TRUE(test::spinUntil([&] { return QFile::exists(sessionMarkerPath(paths)); }));
  const QJsonObject marker =
      QJsonDocument::fromJson(test::readFile(sessionMarkerPath(paths))).object();
  EXPECT_EQ(marker.value("code").toString(), "UJIAN01");
  EXPECT_NEAR(marker.value("updated_at").toDouble(), double(clock.nowMs()), 60000.0);
  EXPECT_EQ(marker.keys(), (QStringList{"code", "updated_at"}));

  EXPECT_EQ(js("navigator.userAgent").toString(), ExamWebView::kUserAgent);
  EXPECT_NEAR(js("window.devicePixelRatio").toDouble(), 1.05, 0.01) << "text zoom 105 at first";
  // The page script ran: its style element is in the document, once.
  EXPECT_EQ(js("document.querySelectorAll('#talvexor-exam-style').length").toInt(), 1);

  delete screen.data();
  EXPECT_TRUE(QFile::exists(sessionMarkerPath(paths))) << "closing alone never deletes the marker";
}

TEST_F(ExamScreenTest, AMarkerThatCannotBeWrittenIsOneLineInTheErrorLog) {
  // A file where the machine folder should be: nothing can be written below it.
  QDir().rmdir(paths.machineDataDir);
  test::writeFile(paths.machineDataDir, "not a folder");
  open(QStringLiteral("/exam/UJIAN01/viewform"));
  const auto lines = [&] {
    return std::count_if(errors.entries.begin(), errors.entries.end(), [](const auto& e) {
      return e.type == QLatin1String(kMachineFolderErrorType);
    });
  };
  ASSERT_TRUE(test::spinUntil([&] { return lines() > 0; })) << "the failed write is logged";
  test::spinFor(100);
  EXPECT_EQ(lines(), 1);
  EXPECT_TRUE(std::any_of(errors.entries.begin(), errors.entries.end(), [&](const auto& e) {
    return e.message.contains(sessionMarkerPath(paths));
  }));
}

TEST_F(ExamScreenTest, RefusedNavigationsKeepThePageAndOnlyTheMainFrameGetsANotice) {
  open(QStringLiteral("/exam/UJIAN01/viewform"));
  const QString form = url();

  click("link-youtube");
  ASSERT_TRUE(test::spinUntil([&] { return !noticeText().isEmpty(); }, 5000));
  EXPECT_EQ(noticeText(), "Akses keluar ke www.youtube.com diblokir selama ujian!");
  EXPECT_EQ(window.currentNotice()->background(), QColor(0xC62828));
  test::spinFor(300);
  EXPECT_EQ(url(), form);
  EXPECT_EQ(loads(), 1) << "a refused navigation is not a page load";
  EXPECT_FALSE(screen->isOverloaded()) << "nor a load error";

  // An iframe of a blocked host on an allowed page: cancelled without a notice.
  window.currentNotice()->dismiss();
  screen->webView()->load(QUrl(server().url("/exam/UJIAN01/embed")));
  waitForLoads(2);
  test::spinFor(300);
  EXPECT_EQ(window.currentNotice(), nullptr);
  EXPECT_TRUE(errors.entries.empty());
}

TEST_F(ExamScreenTest, WindowOpenReplacesThePageWhenAllowedAndDoesNothingOtherwise) {
  open(QStringLiteral("/exam/UJIAN01/viewform"));
  const int routes = window.routeCount();

  click("btn-window-blocked");
  test::spinFor(500);
  EXPECT_TRUE(url().endsWith("/viewform"));
  EXPECT_EQ(window.currentNotice(), nullptr) << "a refused window gives no notice";

  click("btn-window-allowed");
  ASSERT_TRUE(test::spinUntil([&] { return url().contains("jendela=1"); }, 10000));
  EXPECT_EQ(window.routeCount(), routes) << "no second page or window";
  const auto tops = QApplication::topLevelWidgets();
  EXPECT_EQ(std::count_if(tops.begin(), tops.end(), [](QWidget* w) { return w->isVisible(); }), 1);
}

TEST_F(ExamScreenTest, ServerBusyShowsTheWaitingPageCountingFromEightThenReloadsByItself) {
  open(QStringLiteral("/exam/UJIAN01/busy/1"), fastTimings(), std::nullopt, false);
  ASSERT_TRUE(test::spinUntil([&] { return screen->isOverloaded(); }, 15000));
  EXPECT_EQ(screen->overloadDetail(),
            "Server sedang padat (HTTP 503). Menunggu giliran otomatis...");
  EXPECT_EQ(screen->reloadCountdown(), 8);
  EXPECT_TRUE(screen->waitingPage()->isVisible());
  EXPECT_EQ(screen->waitingPage()->countdownLabel()->text(),
            "Memuat ulang otomatis dalam 8 detik...");

  std::vector<int> seen;
  ASSERT_TRUE(test::spinUntil(
      [&] {
        if (seen.empty() || seen.back() != screen->reloadCountdown())
          seen.push_back(screen->reloadCountdown());
        return !screen->isOverloaded();
      },
      10000));
  EXPECT_EQ(seen, (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1}));
  // The second request gets the form.
  ASSERT_TRUE(test::spinUntil([&] { return js("!!document.getElementById('exam-form')").toBool(); },
                              10000));
  EXPECT_FALSE(screen->waitingPage()->isVisible());
  EXPECT_TRUE(errors.entries.empty()) << "overload is not written to the error log";
}

TEST_F(ExamScreenTest, AFailureOfAnOperationStartedByTheScreenReachesTheTaskRunner) {
  hooks.openProblemReport = []() -> QCoro::Task<> {
    throw std::runtime_error("report dialog failed");
    co_return;
  };
  open(QStringLiteral("/exam/UJIAN01/busy/1"), fastTimings(), std::nullopt, false);
  ASSERT_TRUE(test::spinUntil([&] { return screen->isOverloaded(); }, 15000));
  screen->waitingPage()->reportButton()->click();
  ASSERT_TRUE(test::spinUntil([&] { return !uncaught.empty(); }, 2000));
  EXPECT_EQ(uncaught.front(), "report dialog failed");
}

TEST_F(ExamScreenTest, TopBarReloadRemovesTheWaitingPageAtOnceAndTheCountdownReloadsNoMore) {
  open(QStringLiteral("/exam/UJIAN01/busy/1"), fastTimings(), std::nullopt, false);
  ASSERT_TRUE(test::spinUntil([&] { return screen->isOverloaded(); }, 15000));
  screen->topBar()->reloadButton()->click();
  EXPECT_FALSE(screen->isOverloaded());
  EXPECT_FALSE(screen->waitingPage()->isVisible());
  waitForLoads(2);  // the 503, then the form from the reload
  EXPECT_TRUE(js("!!document.getElementById('exam-form')").toBool());
  test::spinFor(int(10 * fastTimings().overloadTick.count()));
  EXPECT_EQ(loads(), 2) << "the stopped countdown reloaded again";
}

struct StatusCase {
  int status;
  bool waits;
};
void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << "HTTP " << c.status << (c.waits ? ", waits" : ", shows the page");
}

class ExamHttpStatusTest : public ExamScreenTest,
                           public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ExamHttpStatusTest, OverloadStatusesWaitOthersShowTheServersPage) {
  test::LoopbackServer plain;
  plain.on("GET", "/page",
           test::ScriptedReply::text(
               GetParam().status, "<html><body id='srv'>server page</body></html>", "text/html"));
  // A countdown long enough that a busy machine cannot reach the reload before the check.
  ExamTimings timings = fastTimings();
  timings.overloadTick = std::chrono::seconds(2);
  auto* s = new ExamWebView(
      ExamSession("K", QString::fromStdString(plain.url("/page")), "t", {}, {}, {"127.0.0.1"}, ""),
      services(), hooks, timings);
  screen = s;
  pushTask.emplace([](ui::OverlayStack& st, ExamWebView* p) -> QCoro::Task<> {
    co_await st.push(p);
  }(window, s));
  waitForLoads(1);
  test::spinFor(100);
  EXPECT_EQ(screen->isOverloaded(), GetParam().waits);
  if (!GetParam().waits) EXPECT_EQ(js("document.body.id").toString(), "srv");
  EXPECT_TRUE(errors.entries.empty());
}

INSTANTIATE_TEST_SUITE_P(Statuses, ExamHttpStatusTest,
                         ::testing::Values(StatusCase{429, true}, StatusCase{502, true},
                                           StatusCase{503, true}, StatusCase{504, true},
                                           StatusCase{500, false}, StatusCase{404, false}),
                         [](const ::testing::TestParamInfo<StatusCase>& info) {
                           return "Http" + std::to_string(info.param.status);
                         });

// Until the first page answers, the web view stays out of sight and the spinner shows; it
// comes at the page's first answer, or after the wait when the server keeps silent.
struct FirstPageCase {
  const char* name;
  std::chrono::milliseconds serverDelay;
  std::chrono::milliseconds wait;
  bool shownBeforeTheAnswer;
};

class ExamFirstPage : public ExamScreenTest, public ::testing::WithParamInterface<FirstPageCase> {};

TEST_P(ExamFirstPage, TheViewShowsAtThePagesFirstAnswerOrAfterTheWait) {
  const FirstPageCase c = GetParam();
  test::LoopbackServer slow;
  slow.on("GET", "/exam", [&](const test::RecordedRequest&) {
    test::ScriptedReply r =
        test::ScriptedReply::text(200, "<!doctype html><title>u</title><p>soal</p>", "text/html");
    r.delay = c.serverDelay;
    return r;
  });
  ExamTimings timings = fastTimings();
  timings.firstPageWait = c.wait;
  ExamSession exam("K", QString::fromStdString(slow.url("/exam")), "t", {}, {}, {"127.0.0.1"}, "");
  QElapsedTimer since;
  since.start();
  ExamWebView* s = openSession(std::move(exam), timings, /*waitForLoad=*/false);
  ASSERT_TRUE(s->webView());
  EXPECT_FALSE(s->isFirstPageShown());
  test::spinFor(100);
  EXPECT_FALSE(s->webView()->widget()->isVisible()) << "nothing to see yet";

  ASSERT_TRUE(test::spinUntil([&] { return s->isFirstPageShown(); }, 15000));
  EXPECT_TRUE(s->webView()->widget()->isVisible());
  EXPECT_EQ(since.elapsed() < c.serverDelay.count(), c.shownBeforeTheAnswer);
  EXPECT_TRUE(waitForLoads(1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExamFirstPage,
    ::testing::Values(FirstPageCase{"AnsweringServer", std::chrono::milliseconds(600),
                                    std::chrono::milliseconds(60000), false},
                      FirstPageCase{"SilentServer", std::chrono::milliseconds(1500),
                                    std::chrono::milliseconds(300), true}),
    [](const ::testing::TestParamInfo<FirstPageCase>& info) { return info.param.name; });

TEST_F(ExamScreenTest, RefusedConnectionShowsTheWaitingPageAndLogsTheLoadError) {
  int port = 0;
  {
    test::LoopbackServer gone;  // a port that nobody listens on any more
    port = gone.port();
  }
  const QString dead = QStringLiteral("http://127.0.0.1:%1/exam").arg(port);
  auto* s = new ExamWebView(ExamSession("K", dead, "t", {}, {}, {"127.0.0.1"}, ""), services(),
                            hooks, fastTimings());
  screen = s;
  pushTask.emplace([](ui::OverlayStack& st, ExamWebView* p) -> QCoro::Task<> {
    co_await st.push(p);
  }(window, s));
  ASSERT_TRUE(test::spinUntil([&] { return !errors.entries.empty(); }, 15000));
  EXPECT_TRUE(screen->isOverloaded());
  EXPECT_EQ(errors.entries[0].type, "WEBVIEW_LOAD_ERROR");
  EXPECT_TRUE(errors.entries[0].message.startsWith("Kendala memuat lembar ujian: "));
  EXPECT_TRUE(errors.entries[0].message.endsWith(" (URL: " + dead + ")"));
  ASSERT_TRUE(errors.entries[0].extra);
  EXPECT_EQ((*errors.entries[0].extra)["url"], dead.toStdString());
  EXPECT_EQ((*errors.entries[0].extra)["type"], "ConnectionError");
  EXPECT_EQ(screen->overloadDetail(), screen->waitingPage()->detailLabel()->text());
}

// A page that replaces itself while it loads is loaded afresh at its target (for the target's
// own request hash), also when the target answers with a server redirect; that load is still
// the page's load, every time: reported once, with the page script run in it. The first
// page's script keeps the engine busy for n ms after the replace, so that the fresh load ends
// at each point of the first one's.
TEST_F(ExamScreenTest, APageThatReplacesItselfWhileLoadingIsReportedOnceAndScriptedEveryTime) {
  auto& http = server().server();
  http.Get("/replacing", [](const httplib::Request& req, httplib::Response& res) {
    const std::string n = req.get_param_value("n");
    res.set_content("<!doctype html><title>a</title><script>location.replace('" +
                        req.get_param_value("to") + "?n=" + n + "'); for (var t = Date.now(); " +
                        "Date.now() - t < " + n + ";) {}</script>",
                    "text/html");
  });
  http.Get("/hop", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/replaced?n=" + req.get_param_value("n"));
  });
  http.Get("/replaced", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<!doctype html><title>b</title><p>isi</p>", "text/html");
  });
  open(QStringLiteral("/replacing?to=/replaced&n=0"));
  for (const char* to : {"/replaced", "/hop"}) {
    for (int n = 1; n <= 25; ++n) {
      SCOPED_TRACE(std::string(to) + " n=" + std::to_string(n));
      const int before = loads();
      js(QStringLiteral("location.href = '/replacing?to=%1&n=%2'").arg(QLatin1String(to)).arg(n));
      ASSERT_TRUE(waitForLoads(before + 1, 8000));
      ASSERT_TRUE(test::spinUntil(
          [&] {
            return js(QStringLiteral("location.pathname + location.search + ':' + "
                                     "!!window.__TALVEXOR_EVENTS_BOUND__"))
                       .toString() == QStringLiteral("/replaced?n=%1:true").arg(n);
          },
          3000));
      EXPECT_EQ(loads(), before + 1);
    }
  }
}

}  // namespace
}  // namespace orv
