// The security status panel, the checks before the entry dialogs, and leaving the
// application from the entry screen.
#include <QProcess>
#include <QScreen>
#include <QStyleHints>

#include "app/tests/entry_test_fixture.h"
#include "app/tests/helpers/overlay_window.h"
#include "app/views/entry/input_dialogs.h"
#include "tests/support/qt_print.h"

namespace orv::test {
namespace {

using namespace std::chrono_literals;
using Displays = ScriptedHost::Displays;

class EntryStatus : public EntryFixture {
 protected:
  // Lets the host's answer reach the panel through the periodic refresh.
  void refreshWith(Displays d) {
    host.displays = d;
    const int before = host.count("isMultipleDisplaysConnected");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return host.count("isMultipleDisplaysConnected") > before + 1; }));
  }
  void closeTopDialog() {
    ASSERT_NE(topDialog(), nullptr);
    stack->closeLayer(topDialog());
    ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() == nullptr; }));
  }
};

TEST_F(EntryStatus, ChipsShowTheirMarksInOrder) {
  show();
  QStringList labels, marks;
  for (auto* c : view->statusPanel()->chips()) {
    labels << c->label();
    marks << c->mark();
  }
  EXPECT_EQ(labels, (QStringList{"Layar Kiosk", "Anti Alt+Tab", "Task Manager", "Layar Tunggal",
                                 "Edge Engine", "Akun Google", "Mesin Virtual"}));
  // No web runtime in this test, nobody signed in to Google, no environment monitor.
  EXPECT_EQ(marks, (QStringList{"✅", "✅", "✅", "✅", "⚠️", "⚪", "⚪"}));
}

TEST_F(EntryStatus, DisplayMarkFollowsTheHostsAnswer) {
  EntryOptions fast;
  fast.refreshInterval = 20ms;
  show(std::nullopt, fast);
  const struct {
    Displays answer;
    QString mark;
  } cases[] = {
      {Displays::Two, "❌"}, {Displays::One, "✅"},
      {Displays::Two, "❌"}, {Displays::Error, "✅"},  // a failing query counts as one display
      {Displays::Two, "❌"}, {Displays::NotImplemented, "✅"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mark.toStdString());
    refreshWith(c.answer);
    EXPECT_EQ(chip("Layar Tunggal")->mark(), c.mark);
    EXPECT_EQ(view->singleDisplay(), c.mark == "✅");
  }
}

TEST_F(EntryStatus, SecondDisplayBlocksEveryEntryDialogAndTheStartFlow) {
  host.displays = Displays::Two;
  show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return chip("Layar Tunggal")->mark() == "❌"; }));
  for (QAbstractButton* b : {static_cast<QAbstractButton*>(view->tokenButton()),
                             static_cast<QAbstractButton*>(view->urlButton()),
                             static_cast<QAbstractButton*>(view->scanQrButton())}) {
    SCOPED_TRACE(b->text().toStdString());
    click(b);
    ASSERT_TRUE(waitForDialog("Terdeteksi Layar Ganda"));
    EXPECT_TRUE(dialogText().contains("cabut kabel HDMI/VGA monitor kedua"));
    EXPECT_EQ(stack->dialogCount(), 1);
    clickDialogButton("Mengerti");
    ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() == nullptr; }));
  }

  // The start flow's own check refuses it before the resolver is asked.
  view->_handleStartExam("ABC12");
  ASSERT_TRUE(waitForDialog("MONITOR GANDA AKTIF!!"));
  EXPECT_TRUE(dialogText().contains("Lepaskan monitor tambahan sebelum memulai ujian."));
  EXPECT_EQ(button("Saya Mengerti & Matikan")->text(), "Saya Mengerti & Matikan");
  // A tap outside does not close the warning.
  QTest::mouseClick(stack->topContent()->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::qWait(30);
  EXPECT_EQ(topDialogTitle(), "MONITOR GANDA AKTIF!!");
  clickDialogButton("Saya Mengerti & Matikan");
  ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() == nullptr; }));
  EXPECT_FALSE(view->isBusy());
  EXPECT_TRUE(resolvedCodes().empty());

  // With the second display gone, the next start passes the checks.
  host.displays = Displays::One;
  view->_handleStartExam("ABC12");
  ASSERT_TRUE(waitForDialog("Kode / QR Tidak Sesuai"));
  EXPECT_EQ(resolvedCodes(), std::vector<std::string>{"ABC12"});
}

TEST_F(EntryStatus, QrPathChecksTheEnvironmentBeforeItsDialog) {
  show();
  // The panel still shows one display; the QR path's own check finds the second one.
  host.displays = Displays::Two;
  click(view->scanQrButton());
  ASSERT_TRUE(waitForDialog("MONITOR GANDA AKTIF!!"));
  clickDialogButton("Saya Mengerti & Matikan");
  ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() == nullptr; }));
  QTest::qWait(30);
  EXPECT_EQ(topDialog(), nullptr) << "no token dialog after a failed check";

  host.displays = Displays::One;
  click(view->scanQrButton());
  ASSERT_TRUE(waitForDialog("Masuk dengan Token"));
  EXPECT_NE(qobject_cast<entry::TokenDialog*>(topDialog()), nullptr);
}

TEST_F(EntryStatus, DisplayDialogShowsTheStateAsLastRefreshed) {
  show();
  host.displays = Displays::Two;  // not yet refreshed
  const int queries = host.count("isMultipleDisplaysConnected");
  click(chip("Layar Tunggal"));
  ASSERT_TRUE(waitForDialog("4. Monitor & Display Tunggal"));
  EXPECT_TRUE(dialogText().contains("Status: Layar Tunggal Terdeteksi ✅"));
  EXPECT_EQ(host.count("isMultipleDisplaysConnected"), queries);
  clickDialogButton("Tutup");
  ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() == nullptr; }));

  view->_refreshPrerequisites();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->singleDisplay(); }));
  click(chip("Layar Tunggal"));
  ASSERT_TRUE(waitForDialog("4. Monitor & Display Tunggal"));
  EXPECT_TRUE(dialogText().contains("Status: Layar Ganda Terdeteksi ❌"));
}

TEST_F(EntryStatus, ProtectionChipsOpenTheirDialogs) {
  show();
  const struct {
    QString chip, title, status;
  } cases[] = {
      {"Layar Kiosk", "1. Kiosk Fullscreen Mode", "Status: Otomatis Aktif (Kiosk Lockdown) ✅"},
      {"Anti Alt+Tab", "2. Proteksi Tombol & Shortcut", "Status: Low-Level Hook Siap ✅"},
      {"Task Manager", "3. Kunci Task Manager", "Status: Kebijakan Registry Siap ✅"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chip.toStdString());
    click(chip(c.chip));
    ASSERT_TRUE(waitForDialog(c.title));
    EXPECT_TRUE(dialogText().contains(c.status));
    // A tap outside closes an info dialog.
    waitOutScrimGuard();
    QTest::mouseClick(stack->topContent()->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() == nullptr; }));
  }
  // The kiosk text names the emergency chord of the build settings.
  click(chip("Layar Kiosk"));
  ASSERT_TRUE(waitForDialog("1. Kiosk Fullscreen Mode"));
  EXPECT_TRUE(
      dialogText().contains(QStringLiteral("Keluar darurat hanya melalui tombol CTRL + %1 + %2.")
                                .arg(config.chordLetter1)
                                .arg(config.chordLetter2)));
}

TEST_F(EntryStatus, HostEventRefreshesOnlyOnTrialPinningComplete) {
  show();
  host.displays = Displays::Two;
  host.sendEvent("onSomethingElse");
  QTest::qWait(30);
  EXPECT_TRUE(view->singleDisplay());
  host.sendEvent("onTrialPinningComplete");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->singleDisplay(); }));
}

TEST_F(EntryStatus, AutomaticUpdateCheckRunsOnceAfterItsDelay) {
  EntryOptions o;
  o.updateCheckDelay = 60ms;
  show(std::nullopt, o);
  ASSERT_TRUE(QTest::qWaitFor([&] { return updates.calls() == 1; }));
  QTest::qWait(120);
  EXPECT_EQ(updates.calls(), 1);
  click(view->updatePill());
  click(view->updateIconButton());
  EXPECT_EQ(updates.calls(), 3);
  EXPECT_EQ(view->updatePill()->text(), "Cek Update (v" + config.versionName + ")");
}

class EntryExit : public EntryFixture {
 protected:
  // The proctor's console says the exit is locked; the lock file makes it known at once.
  void lockExit() {
    console.on("GET", "/exit-lock", ScriptedReply::json(200, R"({"exit_lock":true})"));
    const std::string state = R"({"proctor_ip":"127.0.0.1","exit_lock":true,"updated_at":)" +
                              std::to_string(clock.nowMs()) + "}";
    ASSERT_TRUE(writeFile(paths.machineFile(kProctorStateFile), QByteArray::fromStdString(state)));
    proctor.start();
    ASSERT_TRUE(proctor.exitLocked());
  }
};

TEST_F(EntryExit, LockedExitIsRefusedFromTheButtonAndABackRequest) {
  show();
  lockExit();
  for (const char* way : {"button", "back"}) {
    SCOPED_TRACE(way);
    if (std::string(way) == "button") {
      click(view->exitPill());
    } else {
      QTest::keyClick(view, Qt::Key_Escape);
    }
    ASSERT_TRUE(waitForDialog("Akses Keluar Dikunci"));
    EXPECT_TRUE(dialogText().contains("Silakan hubungi pengawas ujian."));
    EXPECT_EQ(stack->dialogCount(), 1);
    clickDialogButton("Mengerti");
    ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() == nullptr; }));
  }
  QTest::qWait(30);
  EXPECT_EQ(host.count("exitApp"), 0);
  EXPECT_TRUE(endedWith.empty());
}

TEST_F(EntryExit, ConfirmedExitEndsTheAppThroughTheChannel) {
  show();
  click(view->exitPill());
  ASSERT_TRUE(waitForDialog("Keluar Aplikasi"));
  EXPECT_TRUE(
      dialogText().contains("Apakah Anda yakin ingin keluar dari aplikasi Talvexor Exam Orvanel?"));
  clickDialogButton("Batal");
  ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() == nullptr; }));
  // A tap outside is a "no" too, once the dialog has been open a moment.
  click(view->exitPill());
  ASSERT_TRUE(waitForDialog("Keluar Aplikasi"));
  waitOutScrimGuard();
  QTest::mouseClick(stack->topContent()->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() == nullptr; }));
  QTest::qWait(30);
  EXPECT_EQ(host.count("exitApp"), 0);

  // The lock read when the flow starts decides; locking later does not stop "Keluar".
  QTest::keyClick(view, Qt::Key_Escape);
  ASSERT_TRUE(waitForDialog("Keluar Aplikasi"));
  lockExit();
  clickDialogButton("Keluar");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !endedWith.empty(); }));
  EXPECT_EQ(endedWith, std::vector<int>{0});
  EXPECT_EQ(host.count("disableLockdown"), 1);
  EXPECT_EQ(host.count("exitApp"), 1);
  EXPECT_EQ(host.count("writeProctorOverride"), 0);  // no emergency override
}

// Students double-click buttons: the second press of a real double-click from the X server
// lands on the scrim of the dialog the first click opened, and the dialog stays open.
TEST_F(EntryExit, ADoubleClickOpensADialogThatStaysOpen) {
  show();
  struct PressCounter : QObject {
    int presses = 0;
    int doubleClicks = 0;
    // Counted where they reach the window, once each.
    bool eventFilter(QObject* o, QEvent* e) override {
      if (o->isWindowType() && e->type() == QEvent::MouseButtonPress) ++presses;
      if (o->isWindowType() && e->type() == QEvent::MouseButtonDblClick) ++doubleClicks;
      return false;
    }
  };
  for (const auto& [button, title] :
       {std::pair{view->urlButton(), QStringLiteral("Masuk dengan URL")},
        std::pair{view->exitPill(), QStringLiteral("Keluar Aplikasi")}}) {
    SCOPED_TRACE(title.toStdString());
    const QPoint at = button->mapToGlobal(button->rect().center());
    ASSERT_TRUE(window->screen()->geometry().contains(at));
    PressCounter counter;
    qApp->installEventFilter(&counter);
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {"mousemove", QString::number(at.x()), QString::number(at.y()),
                                 "click", "--repeat", "2", "--delay", "120", "1"}),
              0);
    // Both presses have reached the window, the second one as a double-click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.presses >= 2 && counter.doubleClicks >= 1; }));
    qApp->removeEventFilter(&counter);
    QTest::qWait(50);
    EXPECT_EQ(topDialogTitle(), title);
    ASSERT_NE(topDialog(), nullptr);
    stack->closeLayer(topDialog());
    ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() == nullptr; }));
    QTest::qWait(int(QGuiApplication::styleHints()->mouseDoubleClickInterval()));
  }
}

}  // namespace
}  // namespace orv::test
