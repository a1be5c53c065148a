// The production wiring of the root: every "Lapor Kendala" control of the entry screen opens
// the problem report dialog, and the update controls run the real update service against a
// loopback exam server.
#include <gtest/gtest.h>

#include <QLabel>

#include "app/main/home_page.h"
#include "app/main/module_main.h"
#include "app/main/orv_exam_browser_app.h"
#include "app/tests/startup_test_root.h"
#include "app/views/entry/entry_view.h"
#include "app/views/exam/exam_webview.h"
#include "app/views/exam/install_card.h"
#include "app/views/report/debugger_dialog.h"

namespace orv {
namespace {

using test::ScriptedReply;

class RootWiring : public ::testing::Test {
 protected:
  void start() {
    t.server.on("GET", "/api/check-update", ScriptedReply::json(200, R"({"has_update":false})"));
    app = std::make_unique<OrvExamBrowserApp>(*t.root, &makeHomePage);
    app->resize(1280, 800);
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    bool done = false;
    auto run = [](RootWiring* self, bool* done) -> QCoro::Task<> {
      co_await orv::main(*self->t.root, *self->app, {});
      *done = true;
    };
    t.root->tasks().start(run(this, &done));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }));
    entry = qobject_cast<EntryView*>(app->overlays().home());
    ASSERT_NE(entry, nullptr);
  }
  ~RootWiring() override {
    app.reset();
    QTest::qWait(30);
  }
  QWidget* top() const { return app->overlays().topContent(); }
  QString topTitle() const {
    auto* d = qobject_cast<ui::DialogFrame*>(top());
    return d ? d->titleLabel()->text() : QString();
  }
  void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
  void expectReportDialogThenClose() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<DebuggerDialog*>(top()) != nullptr; }));
    click(qobject_cast<DebuggerDialog*>(top())->cancelButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return top() == entry; }));
  }

  test::StartupRoot t;
  std::unique_ptr<OrvExamBrowserApp> app;
  QPointer<EntryView> entry;
};

TEST_F(RootWiring, EveryReportControlOfTheEntryScreenOpensTheReportDialog) {
  t.server.on("POST", "/api/resolve-exam",
              ScriptedReply::json(404, R"({"message":"Kode ujian tidak terdaftar."})"));
  start();
  click(entry->reportIconButton());
  expectReportDialogThenClose();
  click(entry->footer());
  expectReportDialogThenClose();
  // The failure dialog of a start attempt.
  t.root->tasks().start(entry->_handleStartExam("ZZZ99"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return topTitle() == "Kode / QR Tidak Sesuai"; }));
  ui::MaterialButton* report = nullptr;
  for (auto* b : top()->findChildren<ui::MaterialButton*>())
    if (b->text() == "Lapor Kendala") report = b;
  click(report);
  expectReportDialogThenClose();
}

TEST_F(RootWiring, TheExamScreensReportButtonOpensTheReportDialogOverIt) {
  t.server.on(
      "POST", "/api/resolve-exam",
      ScriptedReply::json(200, R"({"success":true,"exam_url":"https://ujian.example.org/uts",
                                          "title":"UTS IPA"})"));
  start();
  t.root->tasks().start(entry->_handleStartExam("ABC12"));
  // Without a web runtime the exam screen offers its install card, with "Lapor Kendala".
  ExamWebView* exam = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        exam = qobject_cast<ExamWebView*>(top());
        return exam && exam->installCard() && exam->installCard()->isVisible();
      },
      10000));
  click(exam->installCard()->reportButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<DebuggerDialog*>(top()) != nullptr; }));
  click(qobject_cast<DebuggerDialog*>(top())->cancelButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return top() == exam; }));
}

TEST_F(RootWiring, UpdateControlsRunTheUpdateService) {
  start();
  // The silent check 3 s after the screen opens asks the server and shows nothing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.server.requestCount("/api/check-update") == 1; }));
  QTest::qWait(50);
  EXPECT_EQ(top(), entry);
  for (ui::MaterialButton* control : {entry->updatePill(), entry->updateIconButton()}) {
    click(control);
    ASSERT_TRUE(QTest::qWaitFor([&] { return topTitle() == "Aplikasi Versi Terbaru"; }));
    for (auto* b : top()->findChildren<ui::MaterialButton*>())
      if (b->text() == "Tutup") click(b);
    ASSERT_TRUE(QTest::qWaitFor([&] { return top() == entry; }));
  }
  EXPECT_EQ(t.server.requestCount("/api/check-update"), 3u);
  const auto req = t.server.requests().front();
  EXPECT_EQ(req.query, "app=windows&version_code=231");
}

}  // namespace
}  // namespace orv
