// Host security events and lifecycle changes while an exam is open: counting, the error log,
// the alarm screen over everything and the lockdown request when it closes.
#include <algorithm>

#include "app/core/services/request_hash.h"
#include "app/tests/helpers/exam_screen_fixture.h"
#include "app/views/exam/alarm_overlay.h"
#include "app/views/exam/proctor_dialog.h"
#include "app/views/ui/buttons.h"
#include "tests/support/loopback_server.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

class ExamSecurityTest : public test::ExamScreenFixture {
 protected:
  AlarmOverlay* alarm() const { return qobject_cast<AlarmOverlay*>(window.topContent()); }
  static Value map(std::initializer_list<std::pair<const char*, const char*>> kv) {
    ValueMap m;
    for (const auto& [k, v] : kv) m.emplace_back(Value(k), Value(v));
    return Value(std::move(m));
  }
};

TEST_F(ExamSecurityTest, TwoViolationsGiveTwoNumberedEntriesOneAlarmAndOneLockdownRequest) {
  ExamTimings t = fastTimings();
  t.alarmTick = 200ms;  // the overlay stays up for a second
  open(QStringLiteral("/exam/UJIAN01/viewform"), t);
  const int before = host.count("enableLockdown");

  host.sendEvent("onSecurityViolation", map({{"reason", "session_lock"}}));
  ASSERT_NE(alarm(), nullptr);
  EXPECT_EQ(alarm()->headline(), "PERCOBAAN KELUAR PAKSA");
  EXPECT_EQ(alarm()->message(), "PELANGGARAN KEAMANAN UJIAN");
  test::spinFor(100);
  host.sendEvent("onSecurityViolation", map({{"reason", "session_lock"}}));
  EXPECT_EQ(window.overlayCount(), 1);

  ASSERT_EQ(errors.entries.size(), 2u);
  EXPECT_EQ(errors.entries[0].message, "Pelanggaran keamanan ujian (Pelanggaran ke-1)");
  EXPECT_EQ(errors.entries[0].type, "VIOLATION");
  EXPECT_EQ(errors.entries[1].message, "Pelanggaran keamanan ujian (Pelanggaran ke-2)");
  const auto& logged = activity.entries();
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const ActivityLogEntry& e) {
    return e.category == "SECURITY_EVENT" &&
           e.message == "onSecurityViolation: {reason: session_lock}";
  }));

  EXPECT_EQ(host.count("enableLockdown"), before) << "no request while the alarm is up";
  ASSERT_TRUE(test::spinUntil([&] { return window.overlayCount() == 0; }, 5000));
  test::spinFor(50);
  EXPECT_EQ(host.count("enableLockdown"), before + 1);
  EXPECT_FALSE(audio.isSirenSounding());
  EXPECT_EQ(screen->violationCount(), 2);
}

struct EventCase {
  const char* name;
  const char* method;
  std::vector<std::pair<const char*, const char*>> args;
  const char* logMessage;
  const char* logType;
  const char* headline;
  const char* overlayMessage;
  std::optional<std::string> source;  // the extra's "source"
};
void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class ExamSecurityEventTest : public ExamSecurityTest,
                              public ::testing::WithParamInterface<EventCase> {};

TEST_P(ExamSecurityEventTest, MessageTypeAndHeadline) {
  const EventCase& c = GetParam();
  open(QStringLiteral("/exam/UJIAN01/viewform"));
  ValueMap m;
  for (const auto& [k, v] : c.args) m.emplace_back(Value(k), Value(v));
  host.sendEvent(c.method, Value(std::move(m)));
  ASSERT_EQ(errors.entries.size(), 1u);
  EXPECT_EQ(errors.entries[0].message, c.logMessage);
  EXPECT_EQ(errors.entries[0].type, c.logType);
  if (c.source) {
    ASSERT_TRUE(errors.entries[0].extra);
    EXPECT_EQ((*errors.entries[0].extra)["source"], *c.source);
  }
  ASSERT_NE(alarm(), nullptr);
  EXPECT_EQ(alarm()->headline(), c.headline);
  EXPECT_EQ(alarm()->message(), c.overlayMessage);
}

INSTANTIATE_TEST_SUITE_P(
    Events, ExamSecurityEventTest,
    ::testing::Values(EventCase{"ViolationWithKnownType",
                                "onSecurityViolation",
                                {{"type", "MULTI_WINDOW"}, {"message", "Layar ganda"}},
                                "Layar ganda (Pelanggaran ke-1)",
                                "MULTI_WINDOW",
                                "PELANGGARAN MULTISCREEN",
                                "LAYAR GANDA",
                                std::nullopt},
                      // Passed on as it came; the error log stores it in upper case.
                      EventCase{"ViolationTypePassedOnAsItCame",
                                "onSecurityViolation",
                                {{"type", "multi_window"}, {"message", "x"}},
                                "x (Pelanggaran ke-1)",
                                "multi_window",
                                "PERCOBAAN KELUAR PAKSA",
                                "X",
                                std::nullopt},
                      EventCase{"PowerRestartAttempt",
                                "onPowerRestartAttempt",
                                {},
                                "Siswa menahan tombol Power (percobaan restart paksa) ke-1",
                                "POWER_RESTART_ATTEMPT",
                                "PERCOBAAN RESTART PAKSA",
                                "TERDETEKSI MENEKAN TOMBOL POWER LEBIH DARI BATAS WAJAR",
                                std::string("unknown")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExamSecurityTest, HidingTheWindowSoundsTheSirenAndShowingItRequestsTheLockdown) {
  open(QStringLiteral("/exam/UJIAN01/viewform"));
  const int before = host.count("enableLockdown");
  window.showMinimized();
  ASSERT_TRUE(test::spinUntil([&] { return screen->violationCount() == 1; }, 3000));
  EXPECT_TRUE(audio.isSirenSounding());
  EXPECT_EQ(window.overlayCount(), 0) << "no alarm screen for a lifecycle change";
  EXPECT_TRUE(errors.entries.empty());

  window.showNormal();
  ASSERT_TRUE(test::spinUntil([&] { return host.count("enableLockdown") == before + 1; }, 3000));
  EXPECT_EQ(screen->violationCount(), 1);
}

// On Windows the screen's own window is a child of the host's and learns nothing itself.
TEST_F(ExamSecurityTest, TheHostsReportsOfItsWindowHiddenAndShownAreFollowedOnce) {
  open(QStringLiteral("/exam/UJIAN01/viewform"));
  const int before = host.count("enableLockdown");
  lifecycle.setState(AppLifecycle::State::Paused);
  EXPECT_EQ(screen->violationCount(), 1);
  EXPECT_TRUE(test::spinUntil([&] { return audio.isSirenSounding(); }, 3000));
  EXPECT_EQ(window.overlayCount(), 0);
  // The own window telling of the same change does not count it again.
  window.showMinimized();
  test::spinFor(200);
  EXPECT_EQ(screen->violationCount(), 1);

  lifecycle.setState(AppLifecycle::State::Resumed);
  ASSERT_TRUE(test::spinUntil([&] { return host.count("enableLockdown") == before + 1; }, 3000));
  window.showNormal();
  test::spinFor(200);
  EXPECT_EQ(host.count("enableLockdown"), before + 1);
  EXPECT_EQ(screen->violationCount(), 1);
}

TEST_F(ExamSecurityTest, AlarmCoversAnOpenExitDialogWhichIsStillThereAfterwards) {
  open(QStringLiteral("/exam/UJIAN01/viewform"));
  auto menu = screen->_openProctorMenu();
  ASSERT_EQ(window.dialogCount(), 1);
  host.sendEvent("onSecurityViolation");
  ASSERT_NE(alarm(), nullptr);
  EXPECT_EQ(window.topContent(), alarm());
  ASSERT_TRUE(test::spinUntil([&] { return window.overlayCount() == 0; }, 5000));
  EXPECT_EQ(window.dialogCount(), 1);
  EXPECT_NE(qobject_cast<ProctorDialog*>(window.topContent()), nullptr);
}

TEST_F(ExamSecurityTest, EventsAfterTheExitWasConfirmedAreIgnored) {
  ExamTimings t = fastTimings();
  t.alarmTick = 10ms;
  t.closePause = 30s;  // the screen stays open, exiting, while the event arrives
  open(QStringLiteral("/exam/UJIAN01/viewform"), t);
  host.sendEvent("onSecurityViolation");
  ASSERT_EQ(errors.entries.size(), 1u) << "counted while the exam runs";
  ASSERT_TRUE(test::spinUntil([&] { return window.overlayCount() == 0; }, 5000));

  auto menu = screen->_openProctorMenu();
  auto* dialog = qobject_cast<ProctorDialog*>(window.topContent());
  ASSERT_NE(dialog, nullptr);
  dialog->confirmButton()->click();
  ASSERT_TRUE(test::spinUntil([&] { return screen->isExiting(); }, 3000));
  // The exit goes on logging its own steps meanwhile; the event must add nothing.
  const auto securityEvents = [&] {
    const auto entries = activity.entries();
    return std::count_if(entries.begin(), entries.end(),
                         [](const auto& e) { return e.category == "SECURITY_EVENT"; });
  };
  const auto eventsBefore = securityEvents();
  host.sendEvent("onSecurityViolation");
  test::spinFor(100);
  ASSERT_TRUE(screen) << "still open";
  EXPECT_FALSE(closed);
  EXPECT_EQ(errors.entries.size(), 1u);
  EXPECT_EQ(screen->violationCount(), 1);
  EXPECT_EQ(window.overlayCount(), 0);
  EXPECT_EQ(securityEvents(), eventsBefore);
  // The exit's clearing still runs; the test ends once it is done, not while it waits.
  EXPECT_TRUE(test::spinUntil(
      [&] {
        const auto entries = activity.entries();
        return std::any_of(entries.begin(), entries.end(),
                           [](const auto& e) { return e.category == "PROCTOR_EXIT"; });
      },
      10000));
}

// Real Chromium requests: the exam host's page, its redirect and its image carry their own
// hash; an image from another host gets none.
TEST_F(ExamSecurityTest, RequestHashGoesToTheExamHostOnlyAndFollowsARedirect) {
  test::LoopbackServer exam, other;
  const std::string page =
      "<!doctype html><title>ujian</title><img src=\"/own.png?x=1\">"
      "<img src=\"http://localhost:" +
      std::to_string(other.port()) + "/pic.png\">";
  exam.on("GET", "/go", [](const test::RecordedRequest&) {
    test::ScriptedReply r;
    r.status = 302;
    r.headers = {{"Location", "/exam"}};
    return r;
  });
  exam.on("GET", "/exam", test::ScriptedReply::text(200, page, "text/html"));
  exam.on("GET", "/own.png", test::ScriptedReply::text(200, "x", "image/png"));
  other.on("GET", "/pic.png", test::ScriptedReply::text(200, "x", "image/png"));

  openSession(ExamSession(
      QStringLiteral("UJIAN01"), QString::fromStdString(exam.url("/go")) + QStringLiteral("#awal"),
      QStringLiteral("Ujian"), std::nullopt, std::nullopt,
      {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}, QStringLiteral("tok")));
  ASSERT_TRUE(test::spinUntil(
      [&] { return exam.requestCount("/own.png") > 0 && other.requestCount("/pic.png") > 0; },
      15000));

  auto expected = [&](const std::string& pathAndQuery) {
    return requestHash(config.signingKey, QUrl(QString::fromStdString(exam.url(pathAndQuery))))
        .toStdString();
  };
  for (const test::RecordedRequest& r : exam.requests()) {
    const std::string target = r.path + (r.query.empty() ? "" : "?" + r.query);
    SCOPED_TRACE(target);
    EXPECT_EQ(r.header(kRequestHashHeader), expected(target));
    EXPECT_EQ(r.header(kRequestHashHeader).size(), 64u);
  }
  EXPECT_GE(exam.requestCount("/exam"), 1u);  // the redirect's target, asked for afresh
  for (const test::RecordedRequest& r : other.requests())
    EXPECT_EQ(r.header(kRequestHashHeader), "") << r.path;
}

}  // namespace
}  // namespace orv
