// The exam screen as a student sees it, in kiosk windows of the lab screens' sizes: the top
// bar over the page, the waiting page, the install card, the exit dialog open and locked and
// the alarm; and the proctor console's page. No text is cut anywhere. With ORV_SCREENSHOT_DIR
// set, each state at 1366 x 768 is also saved there as a PNG (scripts/screenshots).
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <thread>

#include "app/tests/helpers/accessibility.h"
#include "app/tests/helpers/exam_screen_fixture.h"
#include "app/tests/helpers/screen_sizes.h"
#include "app/tests/helpers/text_fit.h"
#include "app/views/exam/alarm_overlay.h"
#include "app/views/exam/exam_top_bar.h"
#include "app/views/exam/install_card.h"
#include "app/views/exam/proctor_dialog.h"
#include "app/views/exam/waiting_page.h"
#include "app/views/ui/notice.h"
#include "app/views/ui/theme.h"
#include "tests/support/qt_print.h"
#include "tools/dev-exam-server/dev_server.h"

namespace orv::test {
namespace {

using namespace std::chrono_literals;

class ExamScreens : public ExamScreenFixture, public ::testing::WithParamInterface<LabScreen> {
 protected:
  void SetUp() override {
    // The fonts and theme the module sets up at its start, so the pictures are the product's.
    ASSERT_TRUE(ui::setUpLook(*qApp));
    windowSize = GetParam().windowSize();
    ExamScreenFixture::SetUp();
  }
  static ExamTimings stillTimings() {
    ExamTimings t = fastTimings();
    t.overloadTick = 1h;  // the countdown stands still for the picture
    t.alarmTick = 1h;
    return t;
  }
  void checkState(const QString& name) {
    SCOPED_TRACE(name.toStdString());
    // The layouts that a change posts have run once nothing is cut any more.
    // The check below says what stays cut when they never settle.
    (void)test::spinUntil([&] { return cutTexts(&window).isEmpty(); }, 2000);
    test::spinFor(30);
    EXPECT_EQ(cutTexts(&window), QStringList());
  }
  void checkAndSave(const QString& name) {
    checkState(name);
    const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    if (dir.isEmpty() || !GetParam().isScreenshotSize()) return;
    QDir().mkpath(dir);
    EXPECT_TRUE(window.grab().save(QDir(dir).filePath(name + ".png")));
  }
  std::optional<QCoro::Task<>> menu;
};

TEST_P(ExamScreens, TopBarOverThePageAndTheBlockedLinkNotice) {
  open(QStringLiteral("/exam/UJIAN01/viewform"), stillTimings());
  checkAndSave(QStringLiteral("exam"));
  EXPECT_EQ(unnamedControls(screen->topBar()), QStringList());
  // A refused link to a long host name: the whole notice stays readable.
  js(
      QStringLiteral("location.href = 'https://materi-pembelajaran-tambahan.contoh-sekolah-"
                     "lain.example.org/bab-1';"));
  ASSERT_TRUE(test::spinUntil([&] { return window.findChild<ui::Notice*>() != nullptr; }));
  test::spinFor(300);  // faded in
  checkAndSave(QStringLiteral("exam-blocked-link"));
}

TEST_P(ExamScreens, WaitingPage) {
  // The dev pages count busy answers per path: one path per screen size and scale.
  const QString path =
      QStringLiteral("/exam/W%1H%2/busy/1").arg(windowSize.width()).arg(windowSize.height());
  open(path, stillTimings(), std::nullopt, false);
  ASSERT_TRUE(test::spinUntil([&] { return screen->isOverloaded(); }, 15000));
  ASSERT_TRUE(screen->waitingPage()->isVisible());
  // Both buttons show their whole text, side by side on every lab screen.
  for (ui::MaterialButton* b :
       {screen->waitingPage()->exitButton(), screen->waitingPage()->reloadButton()})
    EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
  checkAndSave(QStringLiteral("exam-waiting"));
  EXPECT_EQ(screen->waitingPage()->exitButton()->y(), screen->waitingPage()->reloadButton()->y());
  // A narrow window puts them one above the other, each still whole.
  window.resize(420, window.height());
  test::spinFor(60);
  EXPECT_LT(screen->waitingPage()->exitButton()->y(), screen->waitingPage()->reloadButton()->y());
  EXPECT_EQ(cutTexts(&window), QStringList());
  EXPECT_EQ(unnamedControls(screen->waitingPage()), QStringList());
}

// The exit dialog switches its view live: after every change its box follows the content.
TEST_P(ExamScreens, ExitDialogFollowsEachChangeOfItsState) {
  open(QStringLiteral("/exam/UJIAN01/viewform"), stillTimings(), QStringLiteral("AB12"));
  const auto openDialog = [&] {
    menu.emplace(screen->_openProctorMenu());
    EXPECT_TRUE(test::spinUntil([&] { return qobject_cast<ProctorDialog*>(window.topContent()); }));
    return qobject_cast<ProctorDialog*>(window.topContent());
  };
  ProctorDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  checkAndSave(QStringLiteral("exam-exit-dialog"));
  EXPECT_EQ(unnamedControls(dialog), QStringList());

  dialog->codeField()->setText(QStringLiteral("ZZ99"));
  dialog->confirmButton()->click();
  ASSERT_TRUE(test::spinUntil([&] { return dialog->isWrongCode() && !dialog->isBusy(); }));
  checkAndSave(QStringLiteral("exam-exit-dialog-wrong-code"));

  ASSERT_TRUE(setExitLock(true));
  checkAndSave(QStringLiteral("exam-exit-dialog-locked"));
  ASSERT_TRUE(setExitLock(false));
  checkState(QStringLiteral("unlocked again"));

  // Opened while locked, then unlocked.
  dialog->cancelButton()->click();
  ASSERT_TRUE(test::spinUntil([&] { return window.dialogCount() == 0; }));
  ASSERT_TRUE(setExitLock(true));
  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->isLockedView());
  checkState(QStringLiteral("opened locked"));
  ASSERT_TRUE(setExitLock(false));
  ASSERT_FALSE(dialog->isLockedView());
  checkState(QStringLiteral("opened locked, then unlocked"));
  EXPECT_TRUE(dialog->clearGoogleBox()->isVisible());
}

TEST_P(ExamScreens, Alarm) {
  open(QStringLiteral("/exam/UJIAN01/viewform"), stillTimings());
  ValueMap event;
  event.emplace_back(Value("type"), Value("FORCE_EXIT"));
  event.emplace_back(Value("message"), Value("Percobaan menutup paksa aplikasi ujian"));
  host.sendEvent("onSecurityViolation", Value(std::move(event)));
  ASSERT_TRUE(test::spinUntil([&] { return qobject_cast<AlarmOverlay*>(window.topContent()); }));
  checkAndSave(QStringLiteral("exam-alarm"));
}

TEST_P(ExamScreens, InstallCardWhileInstalling) {
  QWidget card(nullptr);
  card.resize(windowSize);
  auto* install = new exam::InstallCard;
  (new QVBoxLayout(&card))->addWidget(install);
  install->setState(true, QStringLiteral("Mengunduh installer WebView2 resmi dari Microsoft "
                                         "(percobaan 1 dari 3)..."));
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  test::spinFor(40);
  EXPECT_EQ(cutTexts(&card), QStringList());
}

TEST_P(ExamScreens, InstallCardWhenTheWebRuntimeIsMissing) {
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
                                missing, s.audio, s.proctorLock, s.exitGuard, s.tasks, s.google},
                               hooks, stillTimings());
  screen = page;
  auto pushed = [](ui::OverlayStack& stack, ExamWebView* p) -> QCoro::Task<> {
    co_await stack.push(p);
  };
  auto task = pushed(window, page);
  auto* card = page->findChild<exam::InstallCard*>();
  ASSERT_TRUE(test::spinUntil([&] { return card && card->isVisible(); }, 5000));
  EXPECT_TRUE(card->installButton()->isVisible());
  checkAndSave(QStringLiteral("exam-install-card"));
  delete page;
}

// The page the proctor switches the exit lock with (the dev exam server's console).
TEST(ProctorConsole, PageShowsTheLockState) {
  dev::DevServer server;
  server.options.exitLock = true;
  dev::registerProctorConsoleRoutes(server);
  const int port = server.proctor.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.proctor.listen_after_bind(); });
  QWebEngineView view;
  view.resize(1366, 768);
  view.show();
  bool loaded = false;
  QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
  view.load(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
  EXPECT_TRUE(test::spinUntil([&] { return loaded; }, 15000));
  QString text;
  view.page()->toPlainText([&](const QString& t) { text = t; });
  EXPECT_TRUE(test::spinUntil([&] { return !text.isEmpty(); }, 5000));
  EXPECT_TRUE(text.contains(QStringLiteral("Status: TERKUNCI"))) << text.toStdString();
  const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
  if (!dir.isEmpty() && qGuiApp->devicePixelRatio() == 1.0) {
    QDir().mkpath(dir);
    test::spinFor(100);  // the page's first frame
    EXPECT_TRUE(view.grab().save(QDir(dir).filePath(QStringLiteral("proctor-console.png"))));
  }
  server.proctor.stop();
  serving.join();
}

INSTANTIATE_TEST_SUITE_P(LabScreens, ExamScreens, ::testing::ValuesIn(kLabScreens),
                         [](const auto& info) { return labScreenName(info.param); });

}  // namespace
}  // namespace orv::test
