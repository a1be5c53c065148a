// Every state of the entry screen a student can see, laid out in kiosk windows of the lab
// screens' sizes: no text is cut, and every dialog fits in the window. With
// ORV_SCREENSHOT_DIR set, each state at 1366 x 768 is also saved there as a PNG
// (scripts/screenshots).
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "app/core/platform/signature_verifier.h"
#include "app/core/services/runtime_installer.h"
#include "tests/support/run_task.h"

#include "app/tests/entry_test_fixture.h"
#include "app/tests/helpers/screen_sizes.h"
#include "app/tests/helpers/text_fit.h"
#include "app/views/entry/busy_overlay.h"
#include "app/views/entry/environment_dialogs.h"
#include "app/views/entry/info_dialogs.h"
#include "app/views/entry/integrity_dialogs.h"
#include "app/views/entry/overload_waiting_dialog.h"
#include "app/views/entry/runtime_account_dialogs.h"
#include "app/views/exam/install_card.h"
#include "app/views/google/google_login_page.h"
#include "app/views/report/debugger_dialog.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/theme.h"
#include "app/views/update/update_dialogs.h"
#include "tests/support/qt_print.h"

namespace orv::test {
namespace {

using namespace std::chrono_literals;

class EntryScreens : public EntryFixture, public ::testing::WithParamInterface<LabScreen> {
 protected:
  void SetUp() override {
    // The fonts and theme the module sets up at its start, so the pictures are the product's.
    ASSERT_TRUE(ui::setUpLook(*qApp));
    overloadTick = 1h;  // the countdown stands still for the picture
    windowSize = GetParam().windowSize();
    show();
  }
  // Shows `dialog` over the entry screen, checks its layout and saves it.
  void check(const QString& name, ui::DialogFrame* dialog) {
    SCOPED_TRACE(name.toStdString());
    QPointer<ui::DialogFrame> d(dialog);
    stack->showDialog(dialog, true);
    QTest::qWait(40);
    ASSERT_TRUE(d);
    checkLayout(d);
    save(name);
    stack->closeLayer(d);
    ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() == nullptr; }));
  }
  void checkLayout(QWidget* dialog) {
    // The layouts that a change posts have run once nothing is cut any more.
    // The check below says what stays cut when they never settle.
    (void)QTest::qWaitFor([&] { return cutTexts(window.get()).isEmpty(); }, 2000);
    EXPECT_TRUE(QRect(QPoint(0, 0), stack->size()).contains(dialog->geometry()))
        << "dialog leaves the window";
    EXPECT_EQ(cutTexts(window.get()), QStringList());
  }
  void save(const QString& name) {
    const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    if (dir.isEmpty() || !GetParam().isScreenshotSize()) return;
    QDir().mkpath(dir);
    EXPECT_TRUE(window->grab().save(QDir(dir).filePath(name + ".png")));
  }
};

TEST_P(EntryScreens, EntryScreenAndBusyOverlay) {
  // Everything of the column is inside the window, or the column scrolls when the window is
  // too low for it.
  auto* scroll = view->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  const int hidden = scroll->widget()->height() - scroll->viewport()->height();
  EXPECT_EQ(scroll->verticalScrollBar()->maximum(), qMax(0, hidden));
  for (QWidget* w :
       {static_cast<QWidget*>(view->footer()), static_cast<QWidget*>(view->exitPill())}) {
    const QRect r(w->mapTo(scroll->widget(), QPoint(0, 0)), w->size());
    EXPECT_TRUE(scroll->widget()->rect().contains(r));
    if (hidden <= 0)
      EXPECT_TRUE(QRect(QPoint(0, 0), window->size())
                      .contains(QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size())));
  }
  for (auto* c : view->statusPanel()->chips()) EXPECT_GE(c->width(), c->minimumSizeHint().width());
  EXPECT_EQ(cutTexts(window.get()), QStringList());
  save("entry");

  ScriptedReply slow = sessionReply();
  slow.delay = 400ms;
  script(slow);
  view->_handleStartExam("ABC12");
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->isBusy(); }));
  // Drawn once its moment of grace has passed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !stack->isFrameHeld(); }, 300));
  QTest::qWait(60);
  EXPECT_EQ(cutTexts(window.get()), QStringList());
  save("busy");
  ASSERT_TRUE(QTest::qWaitFor([&] { return examPage != nullptr; }));
  stack->closeLayer(examPage);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isBusy(); }));
}

TEST_P(EntryScreens, EveryDialog) {
  using namespace entry;
  check("dialog-kiosk", makeKioskDialog(config.chordLetter1, config.chordLetter2));
  check("dialog-keyboard", makeKeyboardHookDialog());
  check("dialog-taskmanager", makeTaskManagerDialog());
  check("dialog-display", makeDisplayDialog(true));
  check("dialog-display-two", makeDisplayDialog(false));
  check("dialog-multi-display", makeMultiDisplayDialog());
  check("dialog-not-found",
        makeNotificationAlert(ui::color(ui::colors::kStatusBad), ui::Icon::QrCodeScanner,
                              QStringLiteral("Kode ujian 'ZZZ99' tidak terdaftar di server."),
                              QStringLiteral("Kode / QR Tidak Sesuai")));
  check("dialog-system-error",
        makeNotificationAlert(ui::color(ui::colors::kSystemError), ui::Icon::Error,
                              systemErrorText(), QStringLiteral("Gagal Memulai Ujian")));
  check("dialog-overload",
        new OverloadWaitingDialog(QStringLiteral(
            "Server ujian sedang melayani banyak siswa secara bersamaan (Overload). Sistem akan "
            "mencoba menghubungkan kembali secara otomatis.")));
  const IntegrityGuard::Warning w =
      IntegrityGuard::warningFor(IntegrityGuard::Problem::MultipleDisplays);
  check("dialog-warning-displays", makeWarningDialog(warningIcon(w.problem), w.message, w.title));
  check("dialog-dnd", makeDndPermissionDialog());
  check("dialog-exit-locked", makeExitLockedDialog());
  check("dialog-exit", makeExitConfirmDialog());
}

TEST_P(EntryScreens, EnvironmentMonitorDialogsAndTheVirtualMachineRow) {
  using namespace entry;
  check("dialog-prohibited-programs",
        makeProhibitedProgramsDialog({QStringLiteral("AnyDesk"), QStringLiteral("OBS Studio")}));
  const EnvironmentFinding vm{true, QStringLiteral("kvm"),
                              QStringLiteral("bit hypervisor CPU, vendor hypervisor KVMKVMKVM")};
  check("dialog-virtual-machine", makeVirtualMachineDialog(vm, false));
  check("dialog-virtual-machine-refused", makeVirtualMachineDialog(vm, true));
  check("dialog-virtual-machine-none", makeVirtualMachineDialog({}, false));
  const IntegrityGuard::Warning remote =
      IntegrityGuard::warningFor(IntegrityGuard::Problem::RemoteSession);
  check("dialog-warning-remote-session",
        makeWarningDialog(warningIcon(remote.problem), remote.message, remote.title));

  view->statusPanel()->setVirtualMachineMark(virtualMachineMark(vm, false));
  PermissionChip* row = chip(QStringLiteral("Mesin Virtual"));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->mark(), kMarkWarning);
  EXPECT_GE(row->width(), row->minimumSizeHint().width());
  EXPECT_EQ(cutTexts(window.get()), QStringList());
  save("entry-virtual-machine");
}

TEST_P(EntryScreens, UpdateAndReportDialogs) {
  UpdateInfo info;
  info.hasUpdate = true;
  info.latestVersionCode = 232;
  info.latestVersionName = QStringLiteral("2.2.12");
  info.fileSize = QStringLiteral("48.6 MB");
  info.releaseNotes = QStringLiteral(
      "Perbaikan kestabilan mode ujian, pembaruan daftar situs terblokir, dan alarm yang lebih "
      "cepat berbunyi saat siswa mencoba keluar.");
  info.releasedAt = QStringLiteral("20 Desember 2026");
  check("dialog-update-checking", update::makeCheckingCard());
  check("dialog-update-latest", update::makeUpToDateDialog(config.versionName));
  check("dialog-update", update::makeUpdateAvailableDialog(info));
  auto* download = new update::DownloadDialog(info.fileSize);
  download->setState(update_text::downloading(21390950, 50960793), 21390950.0 / 50960793.0);
  check("dialog-update-download", download);
  auto* report = new DebuggerDialog({config, clock, activity, errors, tasks});
  report->descriptionField()->setPlainText(
      QStringLiteral("Soal nomor 12 tidak muncul setelah halaman dimuat ulang."));
  check("dialog-report", report);
}

// A PC without a web runtime: nothing here may reach the internet, so the login screen is
// shown in its missing-runtime states and the dialogs with what the services know.
TEST_P(EntryScreens, RuntimeAndGoogleDialogsAndTheLoginScreen) {
  using namespace entry;
  WebRuntimeEngine none{[](const std::optional<QString>&) { return std::nullopt; },
                        WebRuntimeEngine::qtWebEngine().createEnvironment};
  WebViewRuntimeService missing({paths, [](const QString&) { return std::nullopt; }, none});
  RuntimeInstaller installer(missing, *makePlatformSignatureVerifier(config), {paths, {}});
  check("dialog-webview2-missing", new WebViewStatusDialog(missing, installer));
  {
    // The progress line appears, and the install ends (it fails: nothing is reachable here).
    SCOPED_TRACE("install progress");
    auto* d = new WebViewStatusDialog(missing, installer);
    QPointer<WebViewStatusDialog> guard(d);
    stack->showDialog(d, false);
    QTest::qWait(40);
    d->_install();
    ASSERT_TRUE(d->progressLabel()->isVisible());
    QTest::qWait(40);
    checkLayout(d);
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard && !d->isInstalling(); }));
    EXPECT_EQ(d->progressLabel()->text(), runtimeInstallFailedText()) << "no \"trying\" line left";
    QTest::qWait(40);
    checkLayout(d);
    save("dialog-webview2-install-failed");
    stack->closeLayer(d);
  }
  WebViewRuntimeService ready({AppPaths::under(dir.file("ready"))});
  ASSERT_NE(test::runTask(ready.ensureInitialized()), nullptr);
  check("dialog-webview2-ready", new WebViewStatusDialog(ready, installer));
  check("dialog-google", makeGoogleAccountDialog(google));
  struct SignedIn final : GoogleAccount {
    GoogleAccountStatus status() const override {
      return {true, QStringLiteral("siswa.satu@gmail.com"), {}};
    }
    QCoro::Task<GoogleAccountStatus> refreshAuthState(WebView*) override { co_return status(); }
    QCoro::Task<bool> logoutAndClearSession(WebView*) override { co_return true; }
  } signedIn;
  check("dialog-google-signed-in", makeGoogleAccountDialog(signedIn));
  check("dialog-google-logout", makeGoogleLogoutConfirmDialog());

  // The product's server address in the failure text, not this test's loopback port.
  const AppConfig product = AppConfig::fromBuildSettings();
  auto* page = new GoogleLoginPage({product, missing, installer, google, errors}, {});
  QPointer<GoogleLoginPage> guard(page);
  auto pushed = stack->push(page);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->isRuntimeMissing(); }));
  QTest::qWait(40);
  save("google-login-missing-runtime");
  page->installCard()->setState(true, QStringLiteral("Mengunduh Bootstrapper WebView2 (Server "
                                                     "Sekolah): 42% (0.6 / 1.5 MB)..."));
  QTest::qWait(40);
  save("google-login-installing");
  page->installCard()->installButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return guard && !page->isInstalling(); }));
  QTest::qWait(40);
  checkLayout(page);
  save("google-login-install-failed");
  stack->closeLayer(page);
}

TEST_P(EntryScreens, InputDialogs) {
  for (const auto& [name, button] : {std::pair{QStringLiteral("dialog-token"),
                                               static_cast<QAbstractButton*>(view->tokenButton())},
                                     std::pair{QStringLiteral("dialog-url"),
                                               static_cast<QAbstractButton*>(view->urlButton())}}) {
    SCOPED_TRACE(name.toStdString());
    click(button);
    ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() != nullptr; }));
    QTest::qWait(40);
    checkLayout(topDialog());
    save(name);
    stack->closeLayer(topDialog());
    ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog() == nullptr; }));
  }
}

INSTANTIATE_TEST_SUITE_P(LabScreens, EntryScreens, ::testing::ValuesIn(kLabScreens),
                         [](const auto& info) { return labScreenName(info.param); });

}  // namespace
}  // namespace orv::test
