// What an exam page may ask of the window: files and script dialogs. Real pages on a loopback
// server in the exam screen's web view, real mouse and key events into the view.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTimer>

#include "app/tests/helpers/exam_screen_fixture.h"
#include "app/views/page_guard.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/script_dialog.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

const char* kUploadPage = R"(<!doctype html><html><body style="margin:0">
<input type="file" id="berkas" style="position:absolute;left:40px;top:40px;width:300px;height:60px">
</body></html>)";

int visibleTopLevels() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) ++n;
  return n;
}

class ExamPageGuardTest : public test::ExamScreenFixture {
 protected:
  void SetUp() override {
    ExamScreenFixture::SetUp();
    pages.on("GET", "/upload", test::ScriptedReply::text(200, kUploadPage, "text/html"));
    pages.on("GET", "/kosong",
             test::ScriptedReply::text(200, "<!doctype html><p>Soal</p>", "text/html"));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  ExamWebView* openPage(const std::string& path) {
    return openSession(ExamSession(
        QStringLiteral("UJIAN01"), QString::fromStdString(pages.url(path)),
        QStringLiteral("Ujian Contoh"), std::nullopt, std::nullopt,
        {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}, QStringLiteral("tok")));
  }
  QWidget* input() { return screen->webView()->widget()->focusProxy(); }
  QPoint viewPoint(int x, int y) {
    // Page coordinates at zoom 105 %.
    const double z = screen->textZoom() / 100.0;
    return QPoint(int(x * z), int(y * z));
  }
  // Acts on each script dialog the moment it shows, from inside the page's wait.
  void onDialog(std::function<void(ui::ScriptDialog&)> act) {
    actor.setInterval(20);
    QObject::connect(&actor, &QTimer::timeout, &actor, [this, act] {
      auto* d = qobject_cast<ui::ScriptDialog*>(window.topContent());
      if (!d || d == lastDialog) return;
      lastDialog = d;
      topLevelsDuringDialog = visibleTopLevels();
      ++dialogsSeen;
      act(*d);
    });
    actor.start();
  }

  test::LoopbackServer pages;
  QTimer actor;
  QPointer<ui::ScriptDialog> lastDialog;
  int topLevelsDuringDialog = -1;
  int dialogsSeen = 0;
};

TEST_F(ExamPageGuardTest, ClickOnAFileInputOpensNoDialogTellsTheStudentAndLogsIt) {
  openPage("/upload");
  const int topLevels = visibleTopLevels();
  // A file dialog would be a second top-level window, modal: note it and close it.
  int extraWindows = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w != &window) {
        ++extraWindows;
        w->close();
      }
  });
  watch.start(20);
  // Chromium drops input to a page that has not yet shown a frame: click once it has.
  js(
      QStringLiteral("requestAnimationFrame(function(){requestAnimationFrame(function(){"
                     "window.__shown = true;});});"));
  ASSERT_TRUE(test::spinUntil(
      [&] { return js(QStringLiteral("window.__shown === true")).toBool(); }, 10000));
  QTest::mouseClick(input(), Qt::LeftButton, {}, viewPoint(120, 70));
  ASSERT_TRUE(test::spinUntil([&] { return countActivity("FILE_UPLOAD_BLOCKED") == 1; }, 5000));
  EXPECT_EQ(extraWindows, 0);
  EXPECT_EQ(visibleTopLevels(), topLevels);
  ASSERT_NE(window.currentNotice(), nullptr);
  EXPECT_EQ(window.currentNotice()->text(), PageGuard::kUploadRefusedText);
  EXPECT_EQ(js(QStringLiteral("document.getElementById('berkas').files.length")).toInt(), 0);
  for (const auto& e : activity.entries())
    if (e.category == "FILE_UPLOAD_BLOCKED")
      EXPECT_EQ(e.details.value_or(QString()), QString::fromStdString(pages.url("/upload")));
}

struct DialogCase {
  const char* name;
  const char* script;  // sets window.answer
  bool accept;
  const char* typed;  // into a prompt's field, replacing its text
  const char* expected;
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class ExamScriptDialogTest : public ExamPageGuardTest,
                             public ::testing::WithParamInterface<DialogCase> {};

TEST_P(ExamScriptDialogTest, IsDrawnInTheWindowAndItsAnswerReachesThePage) {
  const DialogCase& c = GetParam();
  openPage("/kosong");
  const int topLevels = visibleTopLevels();
  QString shownMessage;
  onDialog([&](ui::ScriptDialog& d) {
    shownMessage = d.request().message;
    if (d.field() && c.typed) d.field()->setText(QString::fromUtf8(c.typed));
    if (c.accept)
      d.acceptButton()->click();
    else
      d.cancelButton()->click();
  });
  js(QStringLiteral("window.answer = undefined; setTimeout(function () { %1 }, 0); 0")
         .arg(QString::fromUtf8(c.script)));
  ASSERT_TRUE(test::spinUntil(
      [&] { return js(QStringLiteral("window.answer !== undefined")).toBool(); }, 8000));
  EXPECT_EQ(js(QStringLiteral("String(window.answer)")).toString(), QString::fromUtf8(c.expected));
  EXPECT_EQ(dialogsSeen, 1);
  EXPECT_EQ(shownMessage, QStringLiteral("Lanjutkan?"));
  EXPECT_EQ(topLevelsDuringDialog, topLevels) << "a dialog opened a window of its own";
  EXPECT_TRUE(test::spinUntil([&] { return window.dialogCount() == 0; }, 3000));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ExamScriptDialogTest,
    ::testing::Values(DialogCase{"ConfirmAccepted", "window.answer = confirm('Lanjutkan?');", true,
                                 nullptr, "true"},
                      DialogCase{"ConfirmCancelled", "window.answer = confirm('Lanjutkan?');",
                                 false, nullptr, "false"},
                      DialogCase{"PromptTyped", "window.answer = prompt('Lanjutkan?', 'awal');",
                                 true, "Budi", "Budi"},
                      DialogCase{"PromptDefaultKept",
                                 "window.answer = prompt('Lanjutkan?', 'awal');", true, nullptr,
                                 "awal"},
                      DialogCase{"PromptCancelled", "window.answer = prompt('Lanjutkan?', 'awal');",
                                 false, nullptr, "null"},
                      DialogCase{"AlertReturnsOnceClosed",
                                 "alert('Lanjutkan?'); window.answer = 'selesai';", true, nullptr,
                                 "selesai"}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

TEST_F(ExamPageGuardTest, ScreenGoingWhileAConfirmWaitsEndsTheWaitWithoutACrash) {
  openPage("/kosong");
  onDialog([&](ui::ScriptDialog&) { delete screen.data(); });
  js(QStringLiteral("setTimeout(function () { confirm('Lanjutkan?'); }, 0); 0"));
  ASSERT_TRUE(test::spinUntil([&] { return dialogsSeen == 1 && !screen; }, 8000));
  EXPECT_TRUE(test::spinUntil([&] { return window.dialogCount() == 0; }, 3000));
  test::spinFor(200);  // the abandoned page's own deletion
  EXPECT_EQ(window.routeCount(), 0);
}

}  // namespace
}  // namespace orv
