// Leaving an exam through the exit dialog: the exit code, the proctor's lock shown live, the
// Google choice, the marker removed, the closing text for the entry screen.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "app/core/models/exit_code_digest.h"
#include "app/core/platform/web_engine.h"
#include "app/core/services/google_auth_service.h"
#include "app/core/services/session_marker.h"
#include "app/tests/helpers/exam_screen_fixture.h"
#include "app/tests/helpers/overlay_window.h"
#include "app/views/exam/exam_top_bar.h"
#include "app/views/exam/proctor_dialog.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/popup_menu.h"
#include "tests/support/fake_clock.h"

namespace orv {
namespace {

class RecordingGoogle final : public GoogleAccount {
 public:
  GoogleAccountStatus status() const override {
    return {true, QStringLiteral("siswa@sekolah.sch.id"), {}};
  }
  QCoro::Task<GoogleAccountStatus> refreshAuthState(WebView*) override {
    calls.push_back("refresh");
    co_return status();
  }
  QCoro::Task<bool> logoutAndClearSession(WebView*) override {
    calls.push_back("logout");
    co_return true;
  }
  std::vector<std::string> calls;
};

class ExamExitTest : public test::ExamScreenFixture {
 protected:
  ProctorDialog* openDialog() {
    menu.emplace(screen->_openProctorMenu());
    return qobject_cast<ProctorDialog*>(window.topContent());
  }
  ui::PopupMenu* menuShown() const { return qobject_cast<ui::PopupMenu*>(window.topContent()); }
  std::vector<QString> categories() const {
    std::vector<QString> out;
    for (const auto& e : activity.entries()) out.push_back(e.category);
    return out;
  }
  int count(const char* category) const { return countActivity(QString::fromLatin1(category)); }
  std::optional<QCoro::Task<>> menu;
};

TEST_F(ExamExitTest, RightCodeInLowerCaseClosesTheExamRemovesTheMarkerAndAnswersTheClosingText) {
  open(QStringLiteral("/exam/UJIAN01/viewform"), fastTimings(), QStringLiteral("AB12"));
  ASSERT_TRUE(QFile::exists(sessionMarkerPath(paths)));
  ProctorDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(dialog->codeField(), nullptr);
  EXPECT_EQ(dialog->codeField()->echoMode(), QLineEdit::Password);

  // Wrong code: the red line, the dialog stays, nothing is logged.
  dialog->codeField()->setText(QStringLiteral("ZZ"));
  QTest::keyClick(dialog->codeField(), Qt::Key_Return);
  ASSERT_TRUE(test::spinUntil([&] { return dialog->isWrongCode(); }, 5000));
  EXPECT_TRUE(dialog->wrongCodeLabel()->isVisible());
  EXPECT_EQ(count("EXAM_EXIT_CONFIRMED"), 0);
  // The field has the focus again, so the right code can be typed at once.
  EXPECT_EQ(dialog->codeField()->window()->focusWidget(), dialog->codeField());
  QTest::keyClick(dialog->codeField(), Qt::Key_Backspace);
  EXPECT_FALSE(dialog->isWrongCode()) << "typing clears the error line";

  dialog->codeField()->setText(QStringLiteral("ab12 "));
  dialog->confirmButton()->click();
  ASSERT_TRUE(test::spinUntil([&] { return closed; }, 5000));
  EXPECT_EQ(result.toString(), "Ujian telah selesai. Terima kasih atas partisipasi Anda.");
  EXPECT_FALSE(QFile::exists(sessionMarkerPath(paths)));
  EXPECT_TRUE(played.end() != std::find(played.begin(), played.end(),
                                        QStringLiteral("talvexor_sfx_player:audio/alert.mp3")))
      << "the proctor beep";
  const auto& e = activity.entries();
  auto message = [&](const char* category) {
    for (const auto& x : e)
      if (x.category == category) return x.message;
    return QString();
  };
  EXPECT_EQ(message("EXAM_EXIT_CONFIRMED"),
            "Pengguna mengonfirmasi keluar sesi ujian (clearGoogle=false)");
  EXPECT_EQ(message("PROCTOR_EXIT"), "Keluar dari ujian (clearGoogle=false)");
}

// Guessing the exit code: five wrong codes in a row lock the tries out for 30 s, shown as a
// countdown; the lockout outlasts closing the dialog, refuses even the right code, and the
// next one is twice as long. Time is the screen's own fake clock.
TEST_F(ExamExitTest, WrongCodesInARowLockTheTriesOutWithACountdownThatOutlivesTheDialog) {
  test::FakeClock examClock(QDateTime::currentMSecsSinceEpoch());
  openSession(session(QStringLiteral("/exam/UJIAN01/viewform"), QStringLiteral("AB12")),
              fastTimings(), true, &examClock);
  ProctorDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  auto tryCode = [&](const char* code) {
    dialog->codeField()->setText(QString::fromLatin1(code));
    dialog->_confirmAndExit();
    ASSERT_TRUE(test::spinUntil([&] { return !dialog->isBusy(); }, 5000));
  };
  auto lockouts = [&] {
    std::vector<QString> out;
    for (const auto& e : activity.entries())
      if (e.category == "EXIT_CODE_LOCKOUT") out.push_back(e.message);
    return out;
  };
  auto triesRefused = [&] {
    return dialog->lockoutLabel()->isVisible() && !dialog->codeField()->isEnabled() &&
           !dialog->confirmButton()->isEnabled();
  };

  for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(tryCode("ZZ"));
  EXPECT_TRUE(dialog->wrongCodeLabel()->isVisible());
  EXPECT_FALSE(dialog->lockoutLabel()->isVisible());
  ASSERT_NO_FATAL_FAILURE(tryCode("ZZ"));
  EXPECT_TRUE(triesRefused());
  EXPECT_EQ(dialog->lockoutLabel()->text(), ProctorDialog::lockoutText(std::chrono::seconds(30)));
  EXPECT_TRUE(dialog->lockoutLabel()->text().endsWith(QStringLiteral("0:30.")));
  EXPECT_EQ(lockouts(), std::vector<QString>{QStringLiteral(
                            "5 kode keluar salah berturut-turut: percobaan ditolak selama 30 "
                            "detik (penguncian ke-1)")});

  // The right code is refused too while the wait runs.
  ASSERT_NO_FATAL_FAILURE(tryCode("AB12"));
  EXPECT_FALSE(closed);
  EXPECT_EQ(count("EXAM_EXIT_CONFIRMED"), 0);

  // Closed and opened again: still waiting, the countdown where it was.
  dialog->cancelButton()->click();
  ASSERT_TRUE(test::spinUntil([&] { return menu->isReady(); }, 3000));
  examClock.advance(std::chrono::seconds(10));
  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(triesRefused());
  EXPECT_TRUE(dialog->lockoutLabel()->text().endsWith(QStringLiteral("0:20.")));
  examClock.advance(std::chrono::seconds(5));
  EXPECT_TRUE(dialog->lockoutLabel()->text().endsWith(QStringLiteral("0:15.")));
  examClock.advance(std::chrono::seconds(15));
  EXPECT_FALSE(dialog->lockoutLabel()->isVisible());
  EXPECT_TRUE(dialog->codeField()->isEnabled());
  EXPECT_TRUE(dialog->confirmButton()->isEnabled());

  // Five more wrong codes: twice the wait.
  for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(tryCode("ZZ"));
  EXPECT_TRUE(triesRefused());
  EXPECT_TRUE(dialog->lockoutLabel()->text().endsWith(QStringLiteral("1:00.")));
  ASSERT_EQ(lockouts().size(), 2u);
  EXPECT_TRUE(lockouts()[1].contains(QStringLiteral("60 detik (penguncian ke-2)")));

  // After the wait the right code opens the exit.
  // (The dialog stays busy until it closes, so this try is not waited on as the others are.)
  examClock.advance(std::chrono::seconds(60));
  dialog->codeField()->setText(QStringLiteral("ab12"));
  dialog->_confirmAndExit();
  ASSERT_TRUE(test::spinUntil([&] { return closed; }, 5000));
  EXPECT_EQ(count("PROCTOR_EXIT"), 1);
}

TEST_F(ExamExitTest, CachedCodeIsCheckedOffTheUiThreadWhileTheDialogShowsItIsBusy) {
  openSession(session(QStringLiteral("/exam/UJIAN01/viewform"))
                  .withExitCodeDigest(makeExitCodeDigest(QStringLiteral("AB12"))));
  ProctorDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(dialog->codeField(), nullptr);

  dialog->codeField()->setText(QStringLiteral("ZZ"));
  dialog->confirmButton()->click();
  // Back from the press with the check still running: no answer yet, every control off.
  EXPECT_TRUE(dialog->isBusy());
  EXPECT_FALSE(dialog->isWrongCode());
  EXPECT_FALSE(dialog->confirmButton()->isEnabled());
  EXPECT_FALSE(dialog->cancelButton()->isEnabled());
  EXPECT_FALSE(dialog->codeField()->isEnabled());
  EXPECT_TRUE(dialog->confirmButton()->isBusy()) << "its spinner turns in the button";
  ASSERT_TRUE(test::spinUntil([&] { return dialog->isWrongCode(); }, 5000));
  EXPECT_FALSE(dialog->isBusy());
  EXPECT_FALSE(dialog->confirmButton()->isBusy());
  EXPECT_TRUE(dialog->confirmButton()->isEnabled());
  EXPECT_TRUE(dialog->codeField()->isEnabled());
  EXPECT_EQ(count("EXAM_EXIT_CONFIRMED"), 0);

  dialog->codeField()->setText(QStringLiteral("ab12"));
  dialog->confirmButton()->click();
  ASSERT_TRUE(test::spinUntil([&] { return closed; }, 5000));
  EXPECT_EQ(count("PROCTOR_EXIT"), 1);
}

TEST_F(ExamExitTest, DialogGoneWithoutAnAnswerOrScreenGoneIsLoggedAsClosedWithoutAction) {
  const QString noAction = QStringLiteral("Dialog keluar ujian ditutup tanpa aksi");
  auto noActionCount = [&] {
    int n = 0;
    for (const auto& e : activity.entries())
      if (e.category == "PROCTOR_DIALOG" && e.message == noAction) ++n;
    return n;
  };
  open(QStringLiteral("/exam/UJIAN01/viewform"));

  // Closed by the stack without an answer: logged, the exam goes on, the dialog opens again.
  ProctorDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(window.closeLayer(dialog));
  ASSERT_TRUE(test::spinUntil([&] { return noActionCount() == 1; }, 3000));
  EXPECT_FALSE(closed);
  EXPECT_EQ(count("PROCTOR_EXIT"), 0);
  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);

  // The screen went away while the dialog was open: even a confirm carries nothing out.
  delete screen.data();
  dialog->confirmButton()->click();
  ASSERT_TRUE(test::spinUntil([&] { return noActionCount() == 2; }, 5000));
  EXPECT_EQ(count("PROCTOR_EXIT"), 0);
}

TEST_F(ExamExitTest, LockedViewRefusesTheExitAndTurningTheLockOffKeepsTheCheckbox) {
  open(QStringLiteral("/exam/UJIAN01/viewform"));
  ProctorDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->codeField(), nullptr) << "no code asked without an exit code";
  dialog->clearGoogleBox()->setChecked(true);

  ASSERT_TRUE(setExitLock(true));
  EXPECT_TRUE(dialog->isLockedView());
  EXPECT_EQ(dialog->titleLabel()->text(), "Akses Keluar Dikunci");
  EXPECT_EQ(dialog->confirmButton()->text(), "Terkunci Pengawas");
  EXPECT_FALSE(dialog->confirmButton()->isEnabled());
  EXPECT_FALSE(dialog->clearGoogleBox()->isVisible());
  QCoro::waitFor(dialog->_confirmAndExit());
  EXPECT_EQ(count("EXAM_EXIT_CONFIRMED"), 0);

  ASSERT_TRUE(setExitLock(false));
  EXPECT_FALSE(dialog->isLockedView());
  EXPECT_TRUE(dialog->clearGoogleBox()->isVisible());
  EXPECT_TRUE(dialog->clearGoogleBox()->isChecked());
  EXPECT_TRUE(dialog->confirmButton()->isEnabled());

  ASSERT_TRUE(setExitLock(true));
  dialog->cancelButton()->click();
  ASSERT_TRUE(test::spinUntil([&] { return window.dialogCount() == 0; }, 3000));
  test::spinFor(20);
  EXPECT_FALSE(closed) << "the exam goes on";
  EXPECT_EQ(count("PROCTOR_DIALOG"), 1) << "only the opening is logged on cancel";
  EXPECT_EQ(count("PROCTOR_EXIT"), 0);
}

TEST_F(ExamExitTest, CheckedGoogleBoxSignsOutAndEmptiesThePageStorage) {
  RecordingGoogle g;
  account = &g;
  open(QStringLiteral("/exam/UJIAN01/viewform"));
  js("localStorage.setItem('talvexor_draft:/x', '{}')");

  ProctorDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->clearGoogleBox()->setChecked(true);
  g.calls.clear();
  QPointer<WebView> view = screen->webView();
  bool storageEmpty = false;
  dialog->confirmButton()->click();
  ASSERT_TRUE(test::spinUntil([&] { return !g.calls.empty(); }, 5000));
  if (view) storageEmpty = js("localStorage.length").toInt() == 0;
  ASSERT_TRUE(test::spinUntil([&] { return closed; }, 5000));
  EXPECT_EQ(g.calls, (std::vector<std::string>{"logout"}));
  EXPECT_TRUE(storageEmpty);
}

TEST_F(ExamExitTest, UncheckedBoxStillTakesTheExamsDraftsAndLeavesTheSignIn) {
  RecordingGoogle g;
  account = &g;
  open(QStringLiteral("/exam/UJIAN01/viewform"));
  js("localStorage.setItem('talvexor_draft:/exam/UJIAN01/viewform', "
     "'{\"texts\":{\"nama\":\"Budi\"}}');"
     "localStorage.setItem('talvexor_draft:/exam/UJIAN01/2', '{}');"
     "localStorage.setItem('tema', 'gelap')");

  ProctorDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_FALSE(dialog->clearGoogleBox()->isChecked());
  g.calls.clear();
  QString left;
  dialog->confirmButton()->click();
  // The account is refreshed after the drafts went, while the page is still there.
  ASSERT_TRUE(test::spinUntil([&] { return !g.calls.empty(); }, 5000));
  left = js("Object.keys(localStorage).sort().join(',')").toString();
  ASSERT_TRUE(test::spinUntil([&] { return closed; }, 5000));
  EXPECT_EQ(g.calls, (std::vector<std::string>{"refresh"}));
  EXPECT_EQ(left, QStringLiteral("tema"));
}

TEST_F(ExamExitTest, CheckedBoxWipesEveryCookieAndLogsOnlyAfterwardsWithTheRealAccountService) {
  GoogleAuthService g(runtime, activity, clock);
  ExamScreenServices withRealAccount = services();
  withRealAccount.google = &g;
  auto* s = new ExamWebView(session(QStringLiteral("/exam/UJIAN01/viewform")), withRealAccount,
                            hooks, fastTimings());
  screen = s;
  pushTask.emplace([](ui::OverlayStack& st, ExamWebView* p, QVariant* r, bool* c) -> QCoro::Task<> {
    *r = co_await st.push(p);
    *c = true;
  }(window, s, &result, &closed));
  waitForLoads(1);
  // A sign-in the account service never saw, and the exam site's own cookie.
  WebCookieStore& cookies = runtime.environment()->cookieStore();
  cookies.setCookie({"SID", "abc", ".google.com", "/", true, true, std::nullopt},
                    QUrl("https://accounts.google.com/"));
  js("document.cookie='exam=1; path=/'");
  ASSERT_TRUE(test::spinUntil([&] { return cookies.allCookies().size() >= 2; }, 5000));

  ProctorDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->clearGoogleBox()->setChecked(true);
  dialog->confirmButton()->click();
  ASSERT_TRUE(test::spinUntil([&] { return closed; }, 8000));
  EXPECT_TRUE(cookies.allCookies().empty());
  EXPECT_FALSE(g.status().signedIn);
  const std::vector<QString> order = categories();
  const auto logout = std::find(order.begin(), order.end(), "GOOGLE_LOGOUT");
  const auto exit = std::find(order.begin(), order.end(), "PROCTOR_EXIT");
  ASSERT_NE(logout, order.end());
  ASSERT_NE(exit, order.end());
  EXPECT_LT(logout, exit) << "the exit is logged after the wipe";
}

TEST_F(ExamExitTest, TopBarShowsTheLabelledExitFromSixHundredUnitsAndTheTextSizeMenu) {
  open(QStringLiteral("/exam/UJIAN01/viewform"));
  exam::ExamTopBar* bar = screen->topBar();
  window.resize(599, 700);
  test::spinFor(50);
  EXPECT_FALSE(bar->labelledExit()->isVisible());
  EXPECT_TRUE(bar->iconExit()->isVisible());
  window.resize(600, 700);
  test::spinFor(50);
  EXPECT_TRUE(bar->labelledExit()->isVisible());
  // The chip and the exit box sit centred in the bar at one height, and the whole box is the
  // button: a press at its left edge opens the exit dialog.
  QWidget* exitBox = bar->labelledExit();
  EXPECT_EQ(exitBox->height(), exam::ExamTopBar::kChipHeight);
  EXPECT_EQ(exitBox->y(), (bar->height() - exitBox->height()) / 2);
  QTest::mouseClick(exitBox, Qt::LeftButton, {}, QPoint(3, exitBox->height() / 2));
  ASSERT_TRUE(test::spinUntil([&] { return qobject_cast<ProctorDialog*>(window.topContent()); }));
  qobject_cast<ProctorDialog*>(window.topContent())->cancelButton()->click();
  ASSERT_TRUE(test::spinUntil([&] { return window.dialogCount() == 0; }));

  bar->textSizeButton()->click();
  ASSERT_TRUE(test::spinUntil([&] { return menuShown() != nullptr; }, 2000));
  const QList<QAbstractButton*> items = menuShown()->items();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0]->text(), "Perbesar Teks (+10%) [105%]");
  items[2]->click();  // reset
  ASSERT_TRUE(test::spinUntil([&] { return screen->textZoom() == 100; }, 2000));
  EXPECT_EQ(window.menuCount(), 0);
  // The page takes the new zoom on its next frame.
  EXPECT_TRUE(test::spinUntil(
      [&] { return std::abs(js("window.devicePixelRatio").toDouble() - 1.0) < 0.01; }, 5000))
      << "applied to the page";
}

// The menus are drawn in the kiosk window, so the keyboard grab and the foreground guard
// cover them: no second top-level window appears.
TEST_F(ExamExitTest, TopBarMenusAreDrawnInTheWindowAndWorkByKeyboardEscapeAndScrimTap) {
  RecordingGoogle g;
  bool loginOpened = false;
  hooks.openGoogleLogin = [&](bool) -> QCoro::Task<bool> {
    loginOpened = true;
    co_return false;
  };
  account = &g;
  open(QStringLiteral("/exam/UJIAN01/viewform"));
  exam::ExamTopBar* bar = screen->topBar();
  auto visibleWindows = [] {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += w->isVisible() ? 1 : 0;
    return n;
  };
  const int windowsBefore = visibleWindows();
  window.activateWindow();  // keys go where the focus is
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  // Keyboard: the first item has the focus; Down twice and Return choose the reset.
  bar->textSizeButton()->click();
  ASSERT_TRUE(test::spinUntil([&] { return menuShown() != nullptr; }, 2000));
  EXPECT_EQ(visibleWindows(), windowsBefore) << "the menu opened a window of its own";
  const QRect menuAt = menuShown()->geometry();
  const QPoint button = bar->textSizeButton()->mapTo(&window, QPoint(0, 0));
  EXPECT_GE(menuAt.top(), button.y() + bar->textSizeButton()->height()) << "under its button";
  ASSERT_TRUE(test::spinUntil([&] { return menuShown()->items()[0]->hasFocus(); }, 2000));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(test::spinUntil([&] { return screen->textZoom() == 100; }, 2000));
  EXPECT_EQ(window.menuCount(), 0);

  // Escape and a tap beside the menu close it without a choice.
  bar->googleButton()->click();
  ASSERT_TRUE(test::spinUntil([&] { return menuShown() != nullptr; }, 2000));
  EXPECT_EQ(menuShown()->findChild<QLabel*>()->text(), "Google: siswa@sekolah.sch.id");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(test::spinUntil([&] { return window.menuCount() == 0; }, 2000));
  bar->googleButton()->click();
  ASSERT_TRUE(test::spinUntil([&] { return menuShown() != nullptr; }, 2000));
  test::waitOutScrimGuard();
  QTest::mouseClick(window.childAt(window.width() - 5, window.height() - 5), Qt::LeftButton);
  ASSERT_TRUE(test::spinUntil([&] { return window.menuCount() == 0; }, 2000));
  test::spinFor(50);
  EXPECT_FALSE(loginOpened);

  // A choice by mouse runs its action.
  bar->googleButton()->click();
  ASSERT_TRUE(test::spinUntil([&] { return menuShown() != nullptr; }, 2000));
  EXPECT_EQ(menuShown()->itemTexts(),
            (QStringList{"Login / Verifikasi Akun Google", "Ganti Akun / Logout Google"}));
  menuShown()->items()[0]->click();
  EXPECT_TRUE(test::spinUntil([&] { return loginOpened; }, 2000));
}

}  // namespace
}  // namespace orv
