// "Lapor Kendala Ujian" in a real window under Xvfb: sending through a loopback exam server
// (the activity report, then the pending error reports), the notices, the description kept
// on failure, the ways to close it, and the hidden copy onto the real clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include "app/core/platform/local_time_text.h"
#include "app/core/services/activity_logger.h"
#include "app/core/services/error_reporter_service.h"
#include "app/core/services/unawaited_tasks.h"
#include "app/tests/helpers/overlay_window.h"
#include "app/views/report/debugger_dialog.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/overlay_stack.h"
#include "tests/support/event_wait.h"
#include "tests/support/fake_clock.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::ScriptedReply;

constexpr char kReportPath[] = "/api/report-error";

class DebuggerDialogTest : public ::testing::Test {
 protected:
  DebuggerDialogTest()
      : paths(dir.paths()),
        config(makeConfig(server)),
        activity(config, clock, paths),
        errors(config, clock, paths) {}

  static AppConfig makeConfig(const test::LoopbackServer& s) {
    AppConfig c = AppConfig::fromBuildSettings();
    c.serverBaseUrl = s.baseUrl();
    return c;
  }

  void SetUp() override {
    ASSERT_TRUE(ui.show());
    stack = ui.stack;
    screen = ui.home;
  }
  void TearDown() override {
    ui.window.reset();
    test::spinFor(30);
  }

  // Opens the dialog as the report buttons do and waits until it is up.
  DebuggerDialog* open() {
    closed = false;
    tasks.start([](DebuggerDialogTest* t) -> QCoro::Task<> {
      co_await DebuggerDialog::show(t->screen,
                                    {t->config, t->clock, t->activity, t->errors, t->tasks});
      t->closed = true;
    }(this));
    EXPECT_TRUE(test::spinUntil([&] { return dialog() != nullptr; }));
    test::spinFor(20);
    return dialog();
  }
  DebuggerDialog* dialog() const { return qobject_cast<DebuggerDialog*>(stack->topContent()); }
  void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  QString notice() const { return ui.noticeText(); }
  QColor noticeColor() const { return ui.noticeColor(); }
  std::vector<nlohmann::json> reports() const {
    std::vector<nlohmann::json> out;
    for (const auto& r : server.requests())
      if (r.path == kReportPath) out.push_back(nlohmann::json::parse(r.body, nullptr, false));
    return out;
  }

  test::TempDir dir;
  AppPaths paths;
  test::LoopbackServer server;
  AppConfig config;
  test::FakeClock clock;
  ActivityLogger activity;
  ErrorReporterService errors;
  UnawaitedTasks tasks;
  test::OverlayWindow ui;
  QPointer<ui::OverlayStack> stack;
  QPointer<QWidget> screen;
  bool closed = false;
};

TEST_F(DebuggerDialogTest, SendGoesOutOnceThenThePendingErrorsAndCloses) {
  QCoro::waitFor(errors.logError("Layar putih", "WEBVIEW_ERROR"));
  ScriptedReply ok =
      ScriptedReply::json(200, R"x({"success":true,"message":"Laporan diterima (#17)"})x");
  ok.delay = 300ms;
  server.on("POST", kReportPath, ok);

  DebuggerDialog* d = open();
  ASSERT_NE(d, nullptr);
  d->descriptionField()->setFocus();
  QTest::keyClicks(d->descriptionField(), "soal nomor 5 tidak terbuka");
  click(d->sendButton());
  ASSERT_TRUE(test::spinUntil([&] { return d->sending(); }));
  EXPECT_EQ(d->sendButton()->text(), "MENGIRIM...");
  EXPECT_FALSE(d->sendButton()->isEnabled());
  click(d->sendButton());  // does nothing while sending
  QMetaObject::invokeMethod(d, [d, this] { tasks.start(d->_sendReport()); });

  ASSERT_TRUE(test::spinUntil([&] { return closed; }, 5000));
  const auto sent = reports();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["error_type"], "ACTIVITY_1HOUR_REPORT");
  EXPECT_EQ(sent[0]["error_message"], "soal nomor 5 tidak terbuka");
  EXPECT_EQ(sent[1]["error_type"], "WEBVIEW_ERROR");
  EXPECT_EQ(notice(), "Laporan diterima (#17)");
  EXPECT_EQ(noticeColor(), ui::noticeColor(ui::NoticeKind::Info));
}

TEST_F(DebuggerDialogTest, FailedSendKeepsTheDialogAndItsTextForAnotherTry) {
  server.on("POST", kReportPath, ScriptedReply::json(500, R"({"message":"rusak"})"));
  DebuggerDialog* d = open();
  ASSERT_NE(d, nullptr);
  click(d->sendButton());  // with an empty description
  ASSERT_TRUE(test::spinUntil([&] { return notice().startsWith("Gagal mengirim laporan: "); }))
      << notice().toStdString();
  EXPECT_EQ(noticeColor(), ui::noticeColor(ui::NoticeKind::Failure));
  ASSERT_EQ(dialog(), d);
  EXPECT_FALSE(d->sending());
  EXPECT_EQ(d->sendButton()->text(), "KIRIM LAPORAN");
  EXPECT_TRUE(d->sendButton()->isEnabled());
  ASSERT_FALSE(reports().empty());
  EXPECT_EQ(reports()[0]["error_message"], "Laporan Aktivitas 1 Jam Terakhir");

  d->descriptionField()->setFocus();
  QTest::keyClicks(d->descriptionField(), "alarm tidak bunyi");
  server.on("POST", kReportPath, ScriptedReply::json(200, R"({"success":true})"));
  click(d->sendButton());
  ASSERT_TRUE(test::spinUntil([&] { return closed; }));
  EXPECT_EQ(reports().back()["error_message"], "alarm tidak bunyi");
  EXPECT_EQ(notice(), "Laporan berhasil terkirim ke server Orvanel.");
}

TEST_F(DebuggerDialogTest, ClosesByTheCloseIconBatalOrATapOutside) {
  const std::function<void(DebuggerDialog*)> ways[] = {
      [this](DebuggerDialog* d) { click(d->closeButton()); },
      [this](DebuggerDialog* d) { click(d->cancelButton()); },
      [this](DebuggerDialog*) { ui.tapOutside(); },
  };
  for (const auto& close : ways) {
    DebuggerDialog* d = open();
    ASSERT_NE(d, nullptr);
    QTest::keyClicks(d->descriptionField(), "dibuang");
    close(d);
    ASSERT_TRUE(test::spinUntil([&] { return closed; }));
  }
  DebuggerDialog* again = open();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->descriptionField()->toPlainText(), "");
  EXPECT_TRUE(server.requests().empty());
}

// The report's head as the copy writes it, at the clock's current time.
QString reportHead(const test::FakeClock& clock) {
  return QStringLiteral(
             "=== TALVEXOR EXAM REPORT (1 JAM TERAKHIR) ===\n"
             "Waktu: %1\n"
             "Perangkat: Windows PC / Laptop\n"
             "OS: %2\n"
             "App Version: 2.2.11+231 (Windows)\n")
      .arg(localIsoMillis(clock.nowMs()).replace('T', ' '), ActivityLogger::getOsDescription());
}

TEST_F(DebuggerDialogTest, TappingTheInfoBoxCopiesTheWholeReport) {
  ASSERT_TRUE(test::writeFile(paths.tempFile(kAutofillDiagFile), "field nama: terisi"));
  QApplication::clipboard()->clear();
  DebuggerDialog* d = open();
  ASSERT_NE(d, nullptr);
  QTest::keyClicks(d->descriptionField(), "  layar sempat freeze  ");
  click(d->infoBox());
  ASSERT_TRUE(test::spinUntil([&] { return !QApplication::clipboard()->text().isEmpty(); }));
  EXPECT_TRUE(activity.getLogsFormatted().contains("ActivityLogger aktif"));
  EXPECT_EQ(QApplication::clipboard()->text(), reportHead(clock) +
                                                   "Catatan Siswa / Pengawas: layar sempat freeze\n"
                                                   "\n"
                                                   "=== DIAGNOSTIK AUTOFILL ===\n"
                                                   "field nama: terisi\n"
                                                   "\n" +
                                                   activity.getLogsFormatted() + "\n");
  EXPECT_EQ(notice(), DebuggerDialog::kCopiedNotice);
  EXPECT_EQ(noticeColor(), ui::noticeColor(ui::NoticeKind::Info));
  EXPECT_EQ(dialog(), d);  // stays open, nothing sent
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(DebuggerDialogTest, CopyWithoutDescriptionOrRecentActivity) {
  DebuggerDialog* d = open();
  ASSERT_NE(d, nullptr);
  // Everything logged so far (the logger's own start entry) falls out of the hour.
  clock.advance(std::chrono::milliseconds(kActivityRetentionMs + 1000));
  QApplication::clipboard()->clear();
  click(d->infoBox());
  ASSERT_TRUE(test::spinUntil([&] { return !QApplication::clipboard()->text().isEmpty(); }));
  EXPECT_EQ(QApplication::clipboard()->text(),
            reportHead(clock) + "\nBelum ada rekaman aktivitas dalam 1 jam terakhir.\n");
}

}  // namespace
}  // namespace orv
