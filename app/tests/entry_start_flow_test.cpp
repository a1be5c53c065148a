// The start flow of the entry screen, driven through its real buttons and dialogs.
#include <QLineEdit>

#include "app/tests/entry_test_fixture.h"
#include "app/views/entry/busy_overlay.h"
#include "app/views/entry/info_dialogs.h"
#include "app/views/entry/input_dialogs.h"
#include "app/views/entry/overload_waiting_dialog.h"
#include "tests/support/paint_counter.h"

namespace orv::test {
namespace {

using namespace std::chrono_literals;

class EntryStartFlow : public EntryFixture {
 protected:
  QLineEdit* dialogField() {
    ui::DialogFrame* d = topDialog();
    return d ? d->findChild<QLineEdit*>() : nullptr;
  }
  void typeAndSubmit(QAbstractButton* entryButton, const QString& dialogTitle,
                     const QString& text) {
    click(entryButton);
    ASSERT_TRUE(waitForDialog(dialogTitle));
    QLineEdit* field = dialogField();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
  }
};

TEST_F(EntryStartFlow, TypedTokenReachesTheResolverCleanedAndOpensTheExam) {
  script(sessionReply());
  show();
  typeAndSubmit(view->tokenButton(), "Masuk dengan Token", "  'mtk`9a\"  ");
  ASSERT_TRUE(QTest::qWaitFor([&] { return sessions.size() == 1; }));

  EXPECT_EQ(resolvedCodes(), std::vector<std::string>{"MTK9A"});
  ASSERT_EQ(attempts(), 1);
  EXPECT_EQ(activity.entries().back().message, "Mencoba membuka ujian: MTK9A");
  EXPECT_EQ(sessions[0].title(), "UTS IPA");
  // The busy overlay stays under the exam screen while it is open.
  EXPECT_EQ(busyDuringExam, std::vector<bool>{true});

  // A proctor exit closes the exam with its closing text: a notice, and the screen is free.
  ASSERT_TRUE(examPage);
  const QString closing =
      QStringLiteral("Ujian telah selesai. Terima kasih atas partisipasi Anda.");
  stack->closeLayer(examPage, closing);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isBusy(); }));
  ASSERT_TRUE(stack->currentNotice());
  EXPECT_EQ(stack->currentNotice()->text(), closing);
  EXPECT_EQ(stack->currentNotice()->background(), ui::color(ui::colors::kNavy));
}

TEST_F(EntryStartFlow, ExamClosedWithoutTextShowsNoNotice) {
  script(sessionReply());
  show();
  view->_handleStartExam("ABC12");
  ASSERT_TRUE(QTest::qWaitFor([&] { return examPage != nullptr; }));
  stack->closeLayer(examPage);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isBusy(); }));
  EXPECT_EQ(stack->currentNotice(), nullptr);
}

TEST_F(EntryStartFlow, EmptyEntriesStartNothing) {
  show();
  const std::vector<std::pair<bool, QString>> cases = {
      {true, QStringLiteral("   ")},
      {true, QStringLiteral(" \"'` `' ")},
      {false, QString()},             // left at the prefilled "https://"
      {false, QStringLiteral("  ")},  // "https://" with blanks after it
  };
  for (const auto& [tokenDialog, typed] : cases) {
    SCOPED_TRACE((tokenDialog ? "token:" : "url:") + typed.toStdString());
    typeAndSubmit(tokenDialog ? static_cast<QAbstractButton*>(view->tokenButton())
                              : static_cast<QAbstractButton*>(view->urlButton()),
                  tokenDialog ? "Masuk dengan Token" : "Masuk dengan URL", typed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() == nullptr; }));
    QTest::qWait(30);
    EXPECT_FALSE(view->isBusy());
  }
  EXPECT_EQ(attempts(), 0);
  EXPECT_TRUE(resolvedCodes().empty());
  // Blank input given to the flow directly: no log entry, no check.
  const int displayQueries = host.count("isMultipleDisplaysConnected");
  view->_handleStartExam(" \t ");
  EXPECT_EQ(attempts(), 0);
  EXPECT_EQ(host.count("isMultipleDisplaysConnected"), displayQueries);
}

TEST_F(EntryStartFlow, UrlDialogStartsWithPrefilledSchemeAndPassesTheUrlUnchanged) {
  script(sessionReply());
  show();
  click(view->urlButton());
  ASSERT_TRUE(waitForDialog("Masuk dengan URL"));
  QLineEdit* field = dialogField();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), "https://");
  EXPECT_EQ(field->cursorPosition(), 8);
  ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
  QTest::keyClicks(field, "ujian.Example.org/UTS  ");
  clickDialogButton("Buka Lembar Ujian");
  ASSERT_TRUE(QTest::qWaitFor([&] { return attempts() == 1; }));
  EXPECT_EQ(activity.entries().back().message,
            "Mencoba membuka ujian: https://ujian.Example.org/UTS");
}

TEST_F(EntryStartFlow, BusyTextFollowsTheKindOfInputAndTheResolverProgress) {
  // A slow server keeps the attempt running long enough to look at the overlay.
  ScriptedReply slow = sessionReply();
  slow.delay = 400ms;
  script(slow);
  show();
  struct Case {
    QString input;
    QString busyText;
  };
  const std::vector<Case> cases = {
      {"ABC12", EntryView::kBusyCode},
      {"https://ujian.example.org/x", EntryView::kBusyDirectUrl},
      {"forms.gle/AbCd", EntryView::kBusyDirectUrl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.toStdString());
    sessions.clear();
    view->_handleStartExam(c.input);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isBusy(); }));
    EXPECT_TRUE(view->busyOverlay()->isVisible());
    EXPECT_EQ(view->busyOverlay()->text(), c.busyText);
    EXPECT_EQ(view->busyOverlay()->hostText(), config.serverHost);
    // Drawn after a moment's grace, long before this slow server answers.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !stack->isFrameHeld(); }, 300));
    EXPECT_EQ(examPage, nullptr);
    EXPECT_TRUE(view->isBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return examPage != nullptr && sessions.size() == 1; }));
    stack->closeLayer(examPage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isBusy(); }));
  }

  // The resolver's retry texts replace the busy text while the server is overloaded.
  server.enqueue("POST", kResolvePath, ScriptedReply::text(503, "busy"));
  tick.stop();
  view->_handleStartExam("RETRY1");
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return clock.sleeperCount() > 0 && view->isBusy() &&
           view->busyOverlay()->text().startsWith("Server ujian sedang padat");
  }));
  tick.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return examPage != nullptr; }));
  stack->closeLayer(examPage);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isBusy(); }));
}

// An exam that answers within the grace goes from the entry screen's frame straight to its
// own: the full-window scrim is never drawn on the way. The overlay still takes every key.
TEST_F(EntryStartFlow, AQuickResolveOpensTheExamWithoutDrawingTheBusyOverlay) {
  EntryOptions options;
  options.busyDrawDelay = 5s;  // longer than any loopback resolve
  script(sessionReply());
  show(std::nullopt, options);
  test::PaintCounter drawn;
  view->busyOverlay()->installEventFilter(&drawn);
  view->_handleStartExam("ABC12");
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->isBusy(); }));
  EXPECT_TRUE(view->busyOverlay()->hasFocus());
  ASSERT_TRUE(QTest::qWaitFor([&] { return examPage != nullptr; }));
  EXPECT_EQ(drawn.paints, 0);
  stack->closeLayer(examPage);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isBusy(); }));
  EXPECT_FALSE(stack->isFrameHeld()) << "the attempt's end releases the frame";
}

TEST_F(EntryStartFlow, UnknownCodeShowsTheServerMessageAndReturnsHome) {
  show();
  view->_handleStartExam("ZZZ99");
  ASSERT_TRUE(waitForDialog("Kode / QR Tidak Sesuai"));
  EXPECT_TRUE(dialogText().contains("Kode ujian tidak terdaftar di server."));
  EXPECT_FALSE(view->isBusy());
  clickDialogButton("KEMBALI KE BERANDA");
  ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() == nullptr; }));
  EXPECT_EQ(stack->topContent(), view.data());
  EXPECT_EQ(problemReports, 0);
  EXPECT_TRUE(sessions.empty());

  // "Lapor Kendala" opens the problem report.
  view->_handleStartExam("ZZZ99");
  ASSERT_TRUE(waitForDialog("Kode / QR Tidak Sesuai"));
  clickDialogButton("Lapor Kendala");
  ASSERT_TRUE(QTest::qWaitFor([&] { return problemReports == 1; }));
}

TEST_F(EntryStartFlow, OverloadedServerCountsDownRetriesByItselfAndStopsOnCancel) {
  script(ScriptedReply::text(503, "busy"));
  overloadTick = 40ms;
  show();
  view->_handleStartExam("ABC12");
  ASSERT_TRUE(waitForDialog("Antrean Server Ujian"));
  QPointer<entry::OverloadWaitingDialog> waiting =
      qobject_cast<entry::OverloadWaitingDialog*>(topDialog());
  ASSERT_NE(waiting, nullptr);
  EXPECT_FALSE(view->isBusy());
  EXPECT_TRUE(dialogText().contains("(Overload)"));
  EXPECT_EQ(waiting->countdownText(), "Menghubungkan otomatis dalam 8 detik...");
  std::vector<int> counted;
  QObject::connect(waiting, &entry::OverloadWaitingDialog::countdownChanged,
                   [&](int n) { counted.push_back(n); });
  const size_t firstRound = resolvedCodes().size();
  EXPECT_EQ(firstRound, 4u);  // the resolver's own attempts

  // The count runs out: the dialog closes and the whole flow runs again by itself.
  ASSERT_TRUE(QTest::qWaitFor([&] { return resolvedCodes().size() > firstRound; }));
  EXPECT_EQ(counted, (std::vector<int>{7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(attempts(), 2);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return topDialogTitle() == "Antrean Server Ujian" && topDialog() != waiting; }));

  // "Batal" ends the retries for good.
  clickDialogButton("Batal");
  ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() == nullptr; }));
  const size_t requests = resolvedCodes().size();
  QTest::qWait(int(overloadTick.count()) * 12);
  EXPECT_EQ(resolvedCodes().size(), requests);
  EXPECT_EQ(attempts(), 2);
  EXPECT_EQ(topDialog(), nullptr);
}

TEST_F(EntryStartFlow, ConnectNowRetriesAtOnce) {
  script(ScriptedReply::text(503, "busy"));
  overloadTick = 1h;
  show();
  view->_handleStartExam("ABC12");
  ASSERT_TRUE(waitForDialog("Antrean Server Ujian"));
  QPointer<ui::DialogFrame> first = topDialog();
  clickDialogButton("Hubungkan Sekarang");
  ASSERT_TRUE(QTest::qWaitFor([&] { return attempts() == 2; }));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return first.isNull() && topDialogTitle() == "Antrean Server Ujian"; }));
  EXPECT_EQ(resolvedCodes().size(), 8u);
  clickDialogButton("Batal");
}

TEST_F(EntryStartFlow, AnyOtherErrorIsLoggedAndShownAsSystemError) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    bool examThrows;
    QString error;
  };
  const std::vector<Case> cases = {
      {"malformed reply", ScriptedReply::text(200, "<html>", "text/html"), false,
       "Invalid resolver reply: not a JSON object"},
      {"exam screen fails", sessionReply(), true, "exam screen failed to open"},
  };
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script(c.reply);
    examThrows = c.examThrows;
    view->_handleStartExam("  ABC12 ");
    ASSERT_TRUE(waitForDialog("Gagal Memulai Ujian"));
    // Readable, saying whom to ask; the raw reason is in the log only.
    EXPECT_TRUE(dialogText().contains(entry::systemErrorText()));
    EXPECT_FALSE(dialogText().contains(c.error));
    EXPECT_FALSE(view->isBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return !errors.items().empty() && errors.items().front()->type == "UNHANDLED_ENTRY_ERROR";
    }));
    const auto& item = *errors.items().front();
    EXPECT_EQ(item.message, "Gagal memulai ujian: " + c.error);
    ASSERT_TRUE(item.extraInfo.has_value());
    EXPECT_EQ((*item.extraInfo)["input"], "  ABC12 ");  // as received
    ASSERT_TRUE(item.stackTrace.has_value());
    EXPECT_TRUE(item.stackTrace->contains("#0 ")) << item.stackTrace->toStdString();
    clickDialogButton("KEMBALI KE BERANDA");
    ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() == nullptr; }));
  }
}

TEST_F(EntryStartFlow, AnyOtherErrorIsLoggedAlsoWhenTheEntryScreenIsGone) {
  ScriptedReply slowGarbage = ScriptedReply::text(200, "<html>", "text/html");
  slowGarbage.delay = 300ms;
  script(slowGarbage);
  show();
  view->_handleStartExam("ABC12");
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->isBusy(); }));
  delete view.data();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.items().empty(); }, 5000));
  const auto& item = *errors.items().front();
  EXPECT_EQ(item.type, "UNHANDLED_ENTRY_ERROR");
  EXPECT_EQ(item.message, "Gagal memulai ujian: Invalid resolver reply: not a JSON object");
  EXPECT_TRUE(item.stackTrace.has_value());
}

TEST_F(EntryStartFlow, CommandLineTokenStartsAfterTheFirstFrameWithTheChecks) {
  script(sessionReply());
  show(QStringLiteral("  TKN42 "));
  ASSERT_TRUE(QTest::qWaitFor([&] { return sessions.size() == 1; }));
  EXPECT_EQ(resolvedCodes(), std::vector<std::string>{"TKN42"});
  EXPECT_EQ(activity.entries().back().message, "Mencoba membuka ujian: TKN42");
}

TEST_F(EntryStartFlow, CommandLineTokenMeetsTheEnvironmentChecksWithoutAnEntryDialog) {
  host.displays = ScriptedHost::Displays::Two;
  show(QStringLiteral("TKN42"));
  ASSERT_TRUE(waitForDialog("MONITOR GANDA AKTIF!!"));
  EXPECT_EQ(qobject_cast<entry::TokenDialog*>(topDialog()), nullptr);
  EXPECT_EQ(stack->dialogCount(), 1);
  EXPECT_TRUE(resolvedCodes().empty());
}

TEST_F(EntryStartFlow, ScreenRemovedWhileTheResolverWaitsEndsSilently) {
  struct Case {
    const char* name;
    ScriptedReply reply;
  };
  ScriptedReply ok = sessionReply();
  ok.delay = 300ms;
  ScriptedReply unknown = ScriptedReply::json(404, R"({"message":"tidak ada"})");
  unknown.delay = 300ms;
  for (const Case& c : {Case{"session", ok}, Case{"unknown code", unknown}}) {
    SCOPED_TRACE(c.name);
    script(c.reply);
    show();
    const size_t before = resolvedCodes().size();
    view->_handleStartExam("ABC12");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isBusy(); }));
    stack->setHome(new QWidget());  // the entry screen goes away
    ASSERT_TRUE(view.isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return resolvedCodes().size() > before; }));
    QTest::qWait(500);
    EXPECT_EQ(stack->dialogCount(), 0);
    EXPECT_EQ(stack->routeCount(), 1);
    EXPECT_TRUE(sessions.empty());
  }
}

}  // namespace
}  // namespace orv::test
