// The exam screen's states that the desktop suite cannot bring about on this machine, laid out
// in a 1280 x 800 kiosk window: the waiting page, the install card, the alarm, and the
// proctor's console page. No text is cut and each fills the window. With ORV_SCREENSHOT_DIR
// set, each is saved there as a PNG (scripts/screenshots).
#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QWebEngineView>

#include "app/tests/helpers/exam_screen_fixture.h"
#include "app/views/exam/alarm_overlay.h"
#include "app/views/exam/install_card.h"
#include "app/views/exam/waiting_page.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/theme.h"
#include "tools/dev-exam-server/dev_server.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

class ExamScreens : public test::ExamScreenFixture {
 protected:
  void SetUp() override {
    // The fonts and theme the module sets up at start.
    ASSERT_TRUE(ui::loadEmbeddedFonts());
    ui::applyTheme(*qApp);
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  static ExamTimings standingStill() {
    ExamTimings t = fastTimings();
    t.overloadTick = 1h;  // the countdown stands still for the picture
    t.alarmTick = 1h;
    return t;
  }
  // `part` is shown over the whole window with none of its texts cut.
  void expectShownWhole(QWidget* part) {
    ASSERT_TRUE(part);
    EXPECT_TRUE(part->isVisible());
    const QRect r(part->mapTo(&window, QPoint(0, 0)), part->size());
    EXPECT_TRUE(QRect(QPoint(0, 0), window.size()).contains(r)) << "leaves the window";
    for (QLabel* l : part->findChildren<QLabel*>()) {
      if (!l->isVisible() || l->text().isEmpty() || !l->wordWrap()) continue;
      EXPECT_GE(l->height(), l->heightForWidth(l->width()))
          << "text cut: " << l->text().left(40).toStdString();
    }
    for (QAbstractButton* b : part->findChildren<QAbstractButton*>()) {
      if (!b->isVisible() || b->text().isEmpty()) continue;
      EXPECT_GE(b->width(), b->sizeHint().width()) << "label cut: " << b->text().toStdString();
    }
  }
  void save(QWidget& what, const QString& name) {
    const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    test::spinFor(100);  // the last frame of the web view
    EXPECT_TRUE(what.grab().save(QDir(dir).filePath(name + ".png")));
  }
};

TEST_F(ExamScreens, WaitingPageCountsDownOverABusyExam) {
  open(QStringLiteral("/exam/UJIAN01/busy/3"), standingStill(), std::nullopt, false);
  auto* waiting = screen->findChild<exam::WaitingPage*>();
  ASSERT_TRUE(test::spinUntil([&] { return waiting && waiting->isVisible(); }, 15000));
  EXPECT_EQ(waiting->countdownLabel()->text(), exam::WaitingPage::countdownText(8));
  expectShownWhole(waiting);
  save(window, QStringLiteral("exam-waiting-page"));
}

TEST_F(ExamScreens, InstallCardWhenTheWebRuntimeIsMissing) {
  WebViewRuntimeService missing(
      {paths,
       {},
       WebRuntimeEngine{[](const std::optional<QString>&) { return std::nullopt; },
                        [](const WebEnvironmentOptions&, QString*) {
                          return std::unique_ptr<WebEnvironment>();
                        }}});
  ExamScreenServices s = services();
  auto* page = new ExamWebView(session(QStringLiteral("/exam/UJIAN01/viewform")),
                               {s.config, s.clock, s.paths, s.security, s.activity, s.errors,
                                missing, s.audio, s.proctorLock, s.google},
                               hooks, standingStill());
  screen = page;
  auto pushed = [](ui::OverlayStack& stack, ExamWebView* p) -> QCoro::Task<> {
    co_await stack.push(p);
  };
  auto task = pushed(window, page);
  auto* card = page->findChild<exam::InstallCard*>();
  ASSERT_TRUE(test::spinUntil([&] { return card && card->isVisible(); }, 5000));
  EXPECT_TRUE(card->installButton()->isVisible());
  expectShownWhole(card);
  save(window, QStringLiteral("exam-install-card"));
  delete page;
  screen = nullptr;
}

TEST_F(ExamScreens, AlarmCoversTheExamScreen) {
  open(QStringLiteral("/exam/UJIAN01/viewform"), standingStill());
  host.sendEvent("onSecurityViolation", Value(ValueMap{}));
  auto* alarm = qobject_cast<AlarmOverlay*>(window.topContent());
  ASSERT_TRUE(alarm);
  EXPECT_EQ(alarm->size(), window.size());
  expectShownWhole(alarm);
  save(window, QStringLiteral("exam-alarm"));
}

TEST_F(ExamScreens, ProctorConsolePageShowsTheLock) {
  dev::DevServer server;
  server.options.exitLock = true;
  dev::registerProctorConsoleRoutes(server);
  const int port = server.proctor.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.proctor.listen_after_bind(); });
  QWebEngineView view;
  view.resize(1280, 800);
  view.show();
  bool loaded = false;
  QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
  view.load(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
  EXPECT_TRUE(test::spinUntil([&] { return loaded; }, 15000));
  EXPECT_EQ(view.title(), QStringLiteral("Konsol Pengawas"));
  QString text;
  view.page()->toPlainText([&](const QString& t) { text = t; });
  EXPECT_TRUE(test::spinUntil([&] { return !text.isEmpty(); }, 5000));
  EXPECT_TRUE(text.contains(QStringLiteral("Status: TERKUNCI"))) << text.toStdString();
  save(view, QStringLiteral("proctor-console"));
  server.proctor.stop();
  serving.join();
}

}  // namespace
}  // namespace orv
