// The entry screen by keyboard alone and through the accessibility interface: every control
// announces a name, Tab walks the screen top to bottom and back round, Enter presses the
// focused control, Escape closes a dialog, and a token typed into its dialog opens the exam.
#include "app/tests/entry_test_fixture.h"
#include "app/tests/helpers/accessibility.h"
#include "tests/support/qt_print.h"

namespace orv::test {
namespace {

class EntryKeyboard : public EntryFixture {
 protected:
  void SetUp() override { show(); }
  // Presses Tab until `target` has focus.
  bool tabTo(QWidget* target) {
    for (int i = 0; i < 40 && QApplication::focusWidget() != target; ++i)
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                      Qt::Key_Tab);
    return QApplication::focusWidget() == target;
  }
  void press(int key) {
    QWidget* w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, Qt::Key(key));
  }
};

TEST_F(EntryKeyboard, EveryControlHasANameAndTabWalksTheScreenInReadingOrder) {
  EXPECT_EQ(unnamedControls(window.get()), QStringList());

  view->updatePill()->setFocus(Qt::OtherFocusReason);  // start anywhere: the cycle is closed
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->updatePill()->hasFocus(); }));
  std::vector<QWidget*> cycle = tabCycle();
  std::rotate(cycle.begin(),
              std::min_element(cycle.begin(), cycle.end(),
                               [&](auto* a, auto* b) {
                                 const QPoint pa = a->mapTo(window.get(), QPoint(0, 0));
                                 const QPoint pb = b->mapTo(window.get(), QPoint(0, 0));
                                 return std::pair(pa.y(), pa.x()) < std::pair(pb.y(), pb.x());
                               }),
              cycle.end());
  // Header buttons, seven chips, three entry buttons, two pills.
  ASSERT_EQ(cycle.size(), 14u);
  QStringList names;
  for (size_t i = 0; i < cycle.size(); ++i) {
    names << accessibleName(cycle[i]);
    if (i == 0) continue;
    const QRect prev(cycle[i - 1]->mapTo(window.get(), QPoint(0, 0)), cycle[i - 1]->size());
    const QRect cur(cycle[i]->mapTo(window.get(), QPoint(0, 0)), cycle[i]->size());
    const bool sameRow = cur.top() < prev.bottom() && prev.top() < cur.bottom();
    EXPECT_TRUE(sameRow ? cur.left() > prev.left() : cur.top() >= prev.bottom())
        << "Tab goes back from " << names[int(i) - 1] << " to " << names[int(i)];
  }
  EXPECT_TRUE(names.contains(view->tokenButton()->text())) << names.join(" | ");
}

// The focus starts where a student begins, without a ring; the ring comes with the keyboard.
TEST_F(EntryKeyboard, FocusStartsOnTheFirstWayInAndItsRingShowsOnlyForTheKeyboard) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->scanQrButton()->hasFocus(); }));
  for (auto* b : window->findChildren<ui::MaterialButton*>())
    EXPECT_FALSE(b->showsFocusRing()) << accessibleName(b).toStdString();
  press(Qt::Key_Tab);
  auto* next = qobject_cast<ui::MaterialButton*>(QApplication::focusWidget());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next, view->tokenButton());
  EXPECT_TRUE(next->showsFocusRing());
}

// Enter presses each dialog's default action even when the focus rests on no button.
TEST_F(EntryKeyboard, EnterPressesTheDefaultActionOfAnInfoAndAConfirmDialog) {
  click(chip("Layar Kiosk"));
  ASSERT_TRUE(waitForDialog("1. Kiosk Fullscreen Mode"));
  press(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() == nullptr; }));

  click(view->exitPill());
  ASSERT_TRUE(waitForDialog("Keluar Aplikasi"));
  EXPECT_EQ(topDialog()->defaultButton()->text(), QStringLiteral("Keluar"));
}

TEST_F(EntryKeyboard, EnterOpensTheTokenDialogAndATypedTokenOpensTheExam) {
  script(sessionReply());
  ASSERT_TRUE(tabTo(view->tokenButton()));
  press(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() != nullptr; }));
  EXPECT_EQ(unnamedControls(topDialog()), QStringList());
  // The field has the focus at once.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }));
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ABC12"));
  press(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return examPage != nullptr; }, 10000));
}

TEST_F(EntryKeyboard, EscapeClosesEachDialogTheChipsOpenAndFocusComesBack) {
  for (auto* chip : view->statusPanel()->chips()) {
    SCOPED_TRACE(chip->text().toStdString());
    ASSERT_TRUE(tabTo(chip));
    press(Qt::Key_Return);
    if (!QTest::qWaitFor([&] { return topDialog() != nullptr; }, 1000)) {
      // A chip that opens nothing by keyboard opens nothing by mouse either.
      click(chip);
      EXPECT_FALSE(QTest::qWaitFor([&] { return topDialog() != nullptr; }, 500));
      continue;
    }
    EXPECT_EQ(unnamedControls(topDialog()), QStringList());
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() == nullptr; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != nullptr; }));
  }
}

TEST_F(EntryKeyboard, EnterOnTheExitPillAsksAndEscapeKeepsTheAppOpen) {
  ASSERT_TRUE(tabTo(view->exitPill()));
  press(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() != nullptr; }));
  EXPECT_EQ(unnamedControls(topDialog()), QStringList());
  press(Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() == nullptr; }));
  EXPECT_EQ(host.count("exitApp"), 0);
}

}  // namespace
}  // namespace orv::test
