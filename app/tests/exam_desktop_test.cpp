// The exam screen and the shared desktop: the system clipboard and keys typed into the
// page. These suites run alone, since other suites' windows would take the focus and their
// screens empty the same clipboard.
#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>

#include "app/tests/helpers/exam_screen_fixture.h"
#include "app/views/exam/proctor_dialog.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

class ExamDesktopTest : public test::ExamScreenFixture {};

TEST_F(ExamDesktopTest, ClipboardIsEmptiedAgainAtEveryTickUntilTheScreenCloses) {
  ExamTimings t = fastTimings();
  t.clipboardTick = 100ms;
  open(QStringLiteral("/exam/UJIAN01/viewform"), t);
  // Counted as this screen's work only while this process owns the clipboard.
  QClipboard* clipboard = QGuiApplication::clipboard();
  auto emptiedHere = [&] { return clipboard->ownsClipboard() && clipboard->text().isEmpty(); };
  for (int i = 0; i < 2; ++i) {
    clipboard->setText(QStringLiteral("contekan %1").arg(i));
    EXPECT_TRUE(test::spinUntil(emptiedHere, 3000)) << i;
  }
  // X11's PRIMARY selection (a middle-click pastes it) goes with it.
  ASSERT_TRUE(clipboard->supportsSelection());
  clipboard->setText(QStringLiteral("jawaban terpilih"), QClipboard::Selection);
  EXPECT_TRUE(test::spinUntil(
      [&] {
        return clipboard->ownsSelection() && clipboard->text(QClipboard::Selection).isEmpty();
      },
      3000));
  delete screen.data();
  clipboard->setText(QStringLiteral("setelah ujian"));
  test::spinFor(int(4 * t.clipboardTick.count()));
  EXPECT_FALSE(emptiedHere()) << "the timer ends with the screen";
}

// The page keeps the key presses it gets; Escape must still reach the screen.
TEST_F(ExamDesktopTest, EscapeInsideThePageOpensTheExitDialog) {
  open(QStringLiteral("/exam/UJIAN01/viewform"));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QWidget* page = screen->webView()->widget();
  page->setFocus();
  ASSERT_TRUE(test::spinUntil([&] { return QApplication::focusWidget() != nullptr; }, 3000));
  ASSERT_TRUE(page == QApplication::focusWidget() ||
              page->isAncestorOf(QApplication::focusWidget()));
  // A real key press from the X server, to the window that has the input focus.
  ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), "Escape"}), 0);
  ASSERT_TRUE(test::spinUntil([&] { return window.dialogCount() == 1; }, 5000));
  EXPECT_NE(qobject_cast<ProctorDialog*>(window.topContent()), nullptr);
  EXPECT_EQ(countActivity("PROCTOR_DIALOG"), 1);
  EXPECT_FALSE(closed);
}

}  // namespace
}  // namespace orv
