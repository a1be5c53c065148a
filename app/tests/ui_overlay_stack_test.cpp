// The in-window overlay stack on real widgets with Qt Test input.
#include <gtest/gtest.h>

#include "tests/support/event_wait.h"
#include "tests/support/paint_counter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "app/views/ui/buttons.h"
#include "app/views/ui/dialog_frame.h"
#include "app/views/ui/overlay_stack.h"
#include "app/views/ui/popup_menu.h"
#include "app/views/ui/theme.h"

namespace orv::ui {
namespace {

using namespace std::chrono_literals;

// The outcome of an awaited layer, kept alive by the coroutine itself.
using Outcome = std::shared_ptr<std::optional<QVariant>>;

QCoro::Task<> collect(QCoro::Task<QVariant> task, Outcome out) { *out = co_await task; }

Outcome track(QCoro::Task<QVariant> task) {
  auto out = std::make_shared<std::optional<QVariant>>();
  collect(std::move(task), out);
  return out;
}

// Clicks whatever widget is at `pos` of `root`, as a real click would reach it.
void clickAt(QWidget* root, QPoint pos) {
  QWidget* target = root->childAt(pos);
  if (!target) target = root;
  QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(root, pos));
}

class ResultPage : public Page {
 public:
  ResultPage() {
    auto* layout = new QVBoxLayout(this);
    button = new FilledButton(QStringLiteral("Selesai"));
    layout->addWidget(button);
    connect(button, &QAbstractButton::clicked, this, [this] { finish(QStringLiteral("done")); });
  }
  FilledButton* button;
};

DialogFrame* makeDialog(const QString& title, MaterialButton** ok = nullptr) {
  auto* d = new DialogFrame;
  d->setTitle(title, Icon::Info);
  d->addMessage(QStringLiteral("Isi dialog"));
  d->addButton(new TextButton(QStringLiteral("Batal")), QVariant(false));
  auto* b = d->addButton(new FilledButton(QStringLiteral("Ya")), QVariant(true));
  if (ok) *ok = b;
  return d;
}

class OverlayStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stack = std::make_unique<OverlayStack>();
    stack->resize(800, 600);
    auto* home = new QWidget;
    auto* layout = new QVBoxLayout(home);
    homeEdit = new QLineEdit(home);
    layout->addWidget(homeEdit);
    stack->setHome(home);
    stack->show();
    QApplication::setActiveWindow(stack.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stack.get()));
    homeEdit->setFocus();
    ASSERT_TRUE(test::spinUntil([&] { return homeEdit->hasFocus(); }));
  }

  bool focusInside(QWidget* w) const {
    QWidget* f = QApplication::focusWidget();
    return f && (f == w || w->isAncestorOf(f));
  }

  std::unique_ptr<OverlayStack> stack;
  QLineEdit* homeEdit = nullptr;
};

TEST_F(OverlayStackTest, PushedPageCompletesWithItsResultWhenItCloses) {
  auto* page = new ResultPage;
  QPointer<ResultPage> guard(page);
  Outcome out = track(stack->push(page));
  EXPECT_EQ(stack->topContent(), page);
  EXPECT_FALSE(homeEdit->isVisible()) << "the page covers the home page";

  QTest::mouseClick(page->button, Qt::LeftButton);
  EXPECT_FALSE(out->has_value()) << "resumes from the event loop, not inside the click";
  ASSERT_TRUE(test::spinUntil([&] { return out->has_value(); }));
  EXPECT_EQ(out->value().toString(), QStringLiteral("done"));
  EXPECT_EQ(stack->routeCount(), 1);
  EXPECT_TRUE(homeEdit->isVisible());
  EXPECT_TRUE(test::spinUntil([&] { return guard.isNull(); })) << "the closed page is deleted";
  EXPECT_FALSE(stack->closeLayer(stack->home())) << "the home page never closes";
}

TEST_F(OverlayStackTest, PageDeletedByItsOwnerCompletesEmpty) {
  auto* page = new ResultPage;
  Outcome out = track(stack->push(page));
  delete page;
  ASSERT_TRUE(test::spinUntil([&] { return out->has_value(); }));
  EXPECT_FALSE(out->value().isValid());
  EXPECT_EQ(stack->routeCount(), 1);
}

// A page that tells when its first content is there, and counts what the stack draws of the
// home page meanwhile.
class LatePage : public Page {
  Q_OBJECT
 public:
  using Page::Page;
 signals:
  void ready();
};

using test::PaintCounter;

class HeldFrame : public OverlayStackTest, public ::testing::WithParamInterface<bool> {};

// The stack draws nothing while held, not even the page pushed meanwhile, and draws again
// when the page is ready or gone: a stack held for good would leave the window frozen.
TEST_P(HeldFrame, NothingIsDrawnUntilThePageIsReadyOrGone) {
  const bool pageDeleted = GetParam();
  PaintCounter pagePaints, homePaints;
  homeEdit->installEventFilter(&homePaints);
  auto* page = new LatePage;
  auto* field = new QLineEdit(page);
  field->installEventFilter(&pagePaints);
  stack->holdFrameUntil(page, &LatePage::ready);
  Outcome out = track(stack->push(page));
  test::spinFor(50);
  EXPECT_EQ(pagePaints.paints, 0) << "the page is in the stack, but the frame is held";

  if (pageDeleted) {
    delete page;
    EXPECT_TRUE(test::spinUntil([&] { return homePaints.paints > 0; }));
  } else {
    emit page->ready();
    EXPECT_TRUE(test::spinUntil([&] { return pagePaints.paints > 0; }));
  }
  EXPECT_TRUE(stack->updatesEnabled());
}

INSTANTIATE_TEST_SUITE_P(ReleasedBy, HeldFrame, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "ThePagesEnd" : "ItsSignal";
                         });

// Holds nest: a hold that ends early (the busy overlay's grace) must not release the page's
// hold that came after it, and a hold released twice counts once.
TEST_F(OverlayStackTest, HeldFramesNestAndATimedHoldEndsByItself) {
  const std::function<void()> first = stack->holdFrame();
  auto* page = new LatePage;
  stack->holdFrameUntil(page, &LatePage::ready);
  Outcome out = track(stack->push(page));
  first();
  first();
  test::spinFor(30);
  EXPECT_TRUE(stack->isFrameHeld()) << "the page's hold ended with the first";
  EXPECT_FALSE(stack->updatesEnabled());
  emit page->ready();
  EXPECT_FALSE(stack->isFrameHeld());
  EXPECT_TRUE(stack->updatesEnabled());

  const std::function<void()> timed = stack->holdFrame(std::chrono::milliseconds(60));
  EXPECT_FALSE(stack->updatesEnabled());
  EXPECT_TRUE(test::spinUntil([&] { return stack->updatesEnabled(); }, 2000))
      << "a timed hold left the window frozen";
  timed();  // after its time: nothing more is released
  const std::function<void()> again = stack->holdFrame();
  timed();
  EXPECT_TRUE(stack->isFrameHeld());
  again();
  EXPECT_TRUE(stack->updatesEnabled());
}

struct DismissCase {
  const char* name;
  bool dismissible;
  bool byEscape;  // else a tap on the scrim
};

void PrintTo(const DismissCase& c, std::ostream* os) { *os << c.name; }

class DialogDismiss : public OverlayStackTest, public ::testing::WithParamInterface<DismissCase> {};

TEST_P(DialogDismiss, ScrimTapAndEscapeCloseOnlyADismissibleDialog) {
  DialogFrame* dialog = makeDialog(QStringLiteral("Dialog"));
  Outcome out = track(stack->showDialog(dialog, GetParam().dismissible));
  // A press on the dialog itself never dismisses it.
  clickAt(stack.get(), dialog->geometry().center() - QPoint(0, dialog->height() / 4));
  QTest::qWait(20);
  EXPECT_TRUE(stack->isOpen(dialog));

  if (GetParam().byEscape) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  } else {
    QTest::qWait(int(OverlayStack::kScrimPressGuard.count()) + 50);
    clickAt(stack.get(), QPoint(10, 10));
  }
  QTest::qWait(20);
  EXPECT_EQ(stack->isOpen(dialog), !GetParam().dismissible);
  if (GetParam().dismissible) {
    ASSERT_TRUE(test::spinUntil([&] { return out->has_value(); }));
    EXPECT_FALSE(out->value().isValid()) << "a dismissal has no result";
  } else {
    EXPECT_FALSE(out->has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, DialogDismiss,
                         ::testing::Values(DismissCase{"ScrimDismissible", true, false},
                                           DismissCase{"ScrimModal", false, false},
                                           DismissCase{"EscapeDismissible", true, true},
                                           DismissCase{"EscapeModal", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OverlayStackTest, ADialogsBoxFollowsContentShownAndHiddenLater) {
  DialogFrame* dialog = makeDialog(QStringLiteral("Isi berubah"));
  QLabel* later =
      dialog->addMessage(QStringLiteral("Baris yang muncul belakangan.\nDan satu lagi."));
  later->hide();
  Outcome out = track(stack->showDialog(dialog, false));
  QTest::qWait(20);
  const int closed = dialog->height();
  later->show();
  ASSERT_TRUE(test::spinUntil([&] { return dialog->height() > closed; }));
  EXPECT_EQ(dialog->height(), dialog->heightForWidth(dialog->width()));
  EXPECT_EQ(dialog->geometry().center().y(), stack->rect().center().y()) << "still centred";
  later->hide();
  ASSERT_TRUE(test::spinUntil([&] { return dialog->height() == closed; }));
}

TEST_F(OverlayStackTest, DialogsStackAndEachAnswersItsOwnCaller) {
  MaterialButton* okA = nullptr;
  MaterialButton* okB = nullptr;
  DialogFrame* a = makeDialog(QStringLiteral("A"), &okA);
  Outcome outA = track(stack->showDialog(a, false));
  DialogFrame* b = makeDialog(QStringLiteral("B"), &okB);
  b->setPreferredWidth(280);  // narrower, so A's button lies beside it, under B's scrim
  Outcome outB = track(stack->showDialog(b, false));
  EXPECT_EQ(stack->dialogCount(), 2);
  EXPECT_EQ(stack->topContent(), b);
  EXPECT_TRUE(homeEdit->isVisible()) << "dialogs leave the page below them visible";

  // A's button lies under B's scrim: the click reaches B's layer, not A.
  clickAt(stack.get(), okA->mapTo(stack.get(), okA->rect().center()));
  QTest::qWait(20);
  EXPECT_TRUE(stack->isOpen(a));

  QTest::mouseClick(okB, Qt::LeftButton);
  ASSERT_TRUE(test::spinUntil([&] { return outB->has_value(); }));
  EXPECT_EQ(outB->value(), QVariant(true));
  EXPECT_FALSE(outA->has_value());
  EXPECT_EQ(stack->topContent(), a);

  a->done(QStringLiteral("closed"));
  ASSERT_TRUE(test::spinUntil([&] { return outA->has_value(); }));
  EXPECT_EQ(outA->value().toString(), QStringLiteral("closed"));
  EXPECT_EQ(stack->dialogCount(), 0);
}

TEST_F(OverlayStackTest, KeyboardFocusStaysInTheTopmostLayer) {
  DialogFrame* dialog = makeDialog(QStringLiteral("Fokus"));
  Outcome out = track(stack->showDialog(dialog, false));
  ASSERT_TRUE(test::spinUntil([&] { return focusInside(dialog->parentWidget()); }));

  for (int i = 0; i < 6; ++i) {
    QTest::keyClick(QApplication::focusWidget(), i % 2 ? Qt::Key_Backtab : Qt::Key_Tab);
    EXPECT_TRUE(focusInside(dialog->parentWidget())) << "after key " << i;
  }
  homeEdit->setFocus();  // focus forced below the dialog is taken back
  EXPECT_FALSE(homeEdit->hasFocus());
  EXPECT_TRUE(focusInside(dialog->parentWidget()));
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
  EXPECT_TRUE(homeEdit->text().isEmpty()) << "typing never reaches the page below";

  dialog->done();
  ASSERT_TRUE(test::spinUntil([&] { return out->has_value(); }));
  EXPECT_TRUE(test::spinUntil([&] { return homeEdit->hasFocus(); })) << "focus returns below";
}

// Menus sit by the control that opened them and never leave the window (800 x 600 here).
TEST_F(OverlayStackTest, MenuOpensByItsAnchorInsideTheWindowAndAnswersWithTheChosenItem) {
  struct Case {
    const char* name;
    QRect anchor;
    std::function<bool(const QRect& menu)> placed;
  };
  const Case cases[] = {
      {"below the anchor", QRect(40, 10, 40, 40), [](const QRect& m) { return m.top() >= 50; }},
      {"above when there is no room below", QRect(40, 560, 40, 40),
       [](const QRect& m) { return m.bottom() < 560; }},
      {"kept inside at the right edge", QRect(790, 10, 40, 40),
       [](const QRect& m) { return m.right() < 800 && m.left() >= 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* menu = new PopupMenu;
    menu->addItem(Icon::Info, Qt::black, QStringLiteral("Satu"), 1);
    QAbstractButton* two = menu->addItem(Icon::Info, Qt::black, QStringLiteral("Dua"), 2);
    Outcome out = track(stack->showMenu(menu, c.anchor));
    EXPECT_EQ(stack->menuCount(), 1);
    EXPECT_TRUE(homeEdit->isVisible()) << "the page under a menu stays visible";
    EXPECT_TRUE(c.placed(menu->geometry())) << menu->geometry().x() << "," << menu->geometry().y();
    two->click();
    ASSERT_TRUE(test::spinUntil([&] { return out->has_value(); }));
    EXPECT_EQ(**out, QVariant(2));
    EXPECT_EQ(stack->menuCount(), 0);
  }
}

TEST_F(OverlayStackTest, TopmostOverlayCoversDialogsOpenedBeforeAndAfterIt) {
  Outcome before = track(stack->showDialog(makeDialog(QStringLiteral("Sebelum")), true));
  auto* alarm = new QWidget;
  alarm->setFocusPolicy(Qt::StrongFocus);
  Outcome overlay = track(stack->showOverlay(alarm));
  MaterialButton* ok = nullptr;
  Outcome after = track(stack->showDialog(makeDialog(QStringLiteral("Sesudah"), &ok), true));
  Notice* notice = stack->showNotice(QStringLiteral("Info"), NoticeKind::Info, 5s);

  EXPECT_EQ(stack->topContent(), alarm);
  EXPECT_EQ(stack->childAt(stack->rect().center()), alarm);
  EXPECT_EQ(stack->childAt(notice->geometry().center()), alarm) << "above the notice too";
  EXPECT_TRUE(alarm->hasFocus());

  // Neither a tap on the scrims' place nor the later dialog's button gets through.
  QTest::qWait(int(OverlayStack::kScrimPressGuard.count()) + 50);
  clickAt(stack.get(), QPoint(5, 5));
  clickAt(stack.get(), ok->mapTo(stack.get(), ok->rect().center()));
  QTest::qWait(20);
  EXPECT_FALSE(before->has_value());
  EXPECT_FALSE(after->has_value());
  EXPECT_EQ(stack->dialogCount(), 2);

  EXPECT_TRUE(OverlayStack::close(alarm, 5));
  ASSERT_TRUE(test::spinUntil([&] { return overlay->has_value(); }));
  EXPECT_EQ(overlay->value().toInt(), 5);
  EXPECT_EQ(stack->overlayCount(), 0);
}

struct NoticeCase {
  const char* name;
  NoticeKind kind;
  QRgb background;
};
void PrintTo(const NoticeCase& c, std::ostream* os) {
  *os << c.name << " " << QColor(c.background).name().toStdString();
}

class NoticeColours : public OverlayStackTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(NoticeColours, NoticeShowsAtTheBottomInItsColourAndGoesAwayAfterItsTime) {
  QPointer<Notice> n = stack->showNotice(QStringLiteral("Laporan terkirim"), GetParam().kind, 60ms);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->background(), QColor(GetParam().background));
  EXPECT_TRUE(n->isVisible());
  EXPECT_GT(n->geometry().top(), stack->height() / 2);
  EXPECT_EQ(n->geometry().center().x(), stack->rect().center().x());
  ASSERT_TRUE(test::spinUntil([&] { return n.isNull(); }, 2000));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NoticeColours,
    ::testing::Values(NoticeCase{"Info", NoticeKind::Info, colors::kNavy},
                      NoticeCase{"Failure", NoticeKind::Failure, colors::kDarkRed},
                      NoticeCase{"Success", NoticeKind::Success, colors::kGreen}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OverlayStackTest, NewNoticeReplacesTheOneOnScreenAndNeverTakesClicks) {
  QPointer<Notice> first = stack->showNotice(QStringLiteral("Satu"), NoticeKind::Info, 5s);
  QPointer<Notice> second = stack->showNotice(QStringLiteral("Dua"), NoticeKind::Failure, 5s);
  EXPECT_EQ(stack->currentNotice(), second.data());
  ASSERT_TRUE(test::spinUntil([&] { return first.isNull(); }));
  EXPECT_NE(stack->childAt(second->geometry().center()), second.data());
}

TEST(OverlayStackLifetime, DestroyingTheStackCompletesEveryAwaitWithoutCrashing) {
  auto stack = std::make_unique<OverlayStack>();
  stack->resize(400, 300);
  stack->setHome(new QWidget);
  stack->show();
  Outcome page = track(stack->push(new QWidget));
  DialogFrame* closing = makeDialog(QStringLiteral("Tutup"));
  Outcome closed = track(stack->showDialog(closing, true));
  Outcome dialog = track(stack->showDialog(makeDialog(QStringLiteral("D")), false));
  Outcome overlay = track(stack->showOverlay(new QWidget));
  closing->done(1);  // closed, its deletion still pending when the stack goes
  stack.reset();

  ASSERT_TRUE(test::spinUntil([&] {
    return page->has_value() && dialog->has_value() && overlay->has_value() && closed->has_value();
  }));
  EXPECT_FALSE(page->value().isValid());
  EXPECT_FALSE(dialog->value().isValid());
  EXPECT_FALSE(overlay->value().isValid());
  EXPECT_EQ(closed->value().toInt(), 1);
  QTest::qWait(10);  // pending deferred deletes and resumes run without touching the stack
}

}  // namespace
}  // namespace orv::ui

#include "ui_overlay_stack_test.moc"
