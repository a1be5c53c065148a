// Start-up over a whole composition root: its order, its error hooks, the home page.
#include <qcorotimer.h>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/models/exit_code_digest.h"
#include "app/core/services/session_cache.h"
#include "app/main/home_page.h"
#include "app/main/module_main.h"
#include "app/main/orv_exam_browser_app.h"
#include "app/tests/startup_test_root.h"
#include "app/views/entry/entry_view.h"
#include "app/views/entry/runtime_account_dialogs.h"
#include "app/views/entry/status_panel.h"

namespace orv::test {
namespace {

// A widget of ours whose handlers fail.
class FailingButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void mousePressEvent(QMouseEvent*) override { throw std::runtime_error("press handler failed"); }
};

class Startup : public ::testing::Test {
 protected:
  void start(QStringList arguments) {
    app = std::make_unique<OrvExamBrowserApp>(*t.root, &makeHomePage);
    app->resize(1280, 800);
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    done = false;
    [](Startup* self, QStringList args) -> QCoro::Task<> {
      co_await orv::main(*self->t.root, *self->app, std::move(args));
      self->done = true;
    }(this, std::move(arguments));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }));
  }
  std::vector<ErrorReporterService::ItemPtr> itemsOfType(const QString& type) {
    std::vector<ErrorReporterService::ItemPtr> out;
    for (const auto& i : t.root->errorReporter().items())
      if (i->type == type) out.push_back(i);
    return out;
  }
  ~Startup() override {
    app.reset();
    QTest::qWait(30);
  }

  StartupRoot t;
  std::unique_ptr<OrvExamBrowserApp> app;
  bool done = false;
};

TEST_F(Startup, LocksDownAndShowsTheEntryScreenWithTheCommandLineToken) {
  t.server.on("POST", "/api/resolve-exam",
              ScriptedReply::json(404, R"({"message":"Kode ujian tidak terdaftar."})"));
  start({"--on-default-desktop", "--token", "  TKN42 "});
  EXPECT_EQ(app->initialToken, std::optional<QString>("TKN42"));
  auto* entry = qobject_cast<EntryView*>(app->overlays().home());
  ASSERT_NE(entry, nullptr);
  // The lockdown was asked for before any screen existed; the proctor's state goes to the
  // host once the screen has been drawn.
  ASSERT_GE(t.host.calls.size(), 1u);
  EXPECT_EQ(t.host.calls[0], "enableLockdown");
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.host.count("setExitLockState") == 1; }));
  // The token starts the flow by itself once the screen is drawn.
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.server.requestCount("/api/resolve-exam") == 1; }));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    auto* d = qobject_cast<ui::DialogFrame*>(app->overlays().topContent());
    return d && d->titleLabel()->text() == "Kode / QR Tidak Sesuai";
  }));
}

// The entry screen's Edge chip shows a finished install at once, not at the next refresh.
TEST_F(Startup, AFinishedWebRuntimeInstallRebuildsTheEntryScreen) {
  start({"--on-default-desktop"});
  auto* entry = qobject_cast<EntryView*>(app->overlays().home());
  ASSERT_NE(entry, nullptr);
  QTest::mouseClick(entry->statusPanel()->chip(QStringLiteral("Edge Engine")), Qt::LeftButton);
  entry::WebViewStatusDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    dialog = qobject_cast<entry::WebViewStatusDialog*>(app->overlays().topContent());
    return dialog != nullptr;
  }));
  int rebuilds = 0;
  QObject::connect(entry, &EntryView::rebuilt, entry, [&] { ++rebuilds; });
  emit dialog->installFinished(true);
  EXPECT_EQ(rebuilds, 1);
}

TEST_F(Startup, ExceptionFromAnEventHandlerIsRecordedAndTheAppGoesOn) {
  start({});
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* failing = new FailingButton(QStringLiteral("fails"));
  failing->setObjectName(QStringLiteral("failing"));
  auto* fine = new QPushButton(QStringLiteral("works"));
  int fineClicks = 0;
  QObject::connect(fine, &QPushButton::clicked, [&] { ++fineClicks; });
  layout->addWidget(failing);
  layout->addWidget(fine);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // Through the window system's path (QTest's widget overload calls notify() itself).
  auto clickInWindow = [&](QWidget* w) {
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                      w->mapTo(&window, w->rect().center()));
  };
  clickInWindow(failing);
  clickInWindow(fine);
  EXPECT_EQ(fineClicks, 1);

  ASSERT_TRUE(QTest::qWaitFor([&] { return !itemsOfType(kFrameworkErrorType).empty(); }));
  const auto item = itemsOfType(kFrameworkErrorType).front();
  EXPECT_EQ(item->message, "press handler failed");
  ASSERT_TRUE(item->extraInfo.has_value());
  EXPECT_EQ((*item->extraInfo)["library"], "Qt Widgets");
  EXPECT_EQ((*item->extraInfo)["context"],
            "while dispatching MouseButtonPress to QPushButton \"failing\"");

  // A slot run from a timer: the core toolkit's part.
  QObject owner;
  owner.setObjectName(QStringLiteral("owner"));
  QTimer::singleShot(0, &owner, [] { throw std::runtime_error("slot failed"); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return itemsOfType(kFrameworkErrorType).size() == 2; }));
  const auto slotItem = itemsOfType(kFrameworkErrorType).front();  // newest first
  EXPECT_EQ(slotItem->message, "slot failed");
  EXPECT_EQ((*slotItem->extraInfo)["library"], "Qt Core");
}

TEST_F(Startup, ExceptionFromAnUnawaitedOperationIsAPlatformError) {
  start({});
  t.root->tasks().start([]() -> QCoro::Task<> {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw std::runtime_error("background step failed");
  }());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !itemsOfType("PLATFORM_ERROR").empty(); }));
  EXPECT_EQ(itemsOfType("PLATFORM_ERROR").front()->message, "background step failed");
}

TEST_F(Startup, ExitWaitsForASessionSaveStillRunning) {
  const SessionCache cache(t.paths().tempDir, {"https://ujian.example", "ujian.example"}, *t.clock);
  t.root->sessionCacheWriter().save(
      cache, "MTK9A", ExamSession("MTK9A", "https://u.example/x", "UTS", "K9X", {}, {}, ""));
  ASSERT_TRUE(t.root->sessionCacheWriter().busy());

  QCoro::waitFor(t.root->security().exitApp());
  ASSERT_EQ(t.endedWith, std::vector<int>{0});
  const auto saved = cache.load("MTK9A");
  ASSERT_TRUE(saved.has_value() && saved->exitCodeDigest().has_value());
  EXPECT_TRUE(verifyExitCodeDigest("K9X", *saved->exitCodeDigest()));
}

}  // namespace
}  // namespace orv::test
