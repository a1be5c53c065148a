#include "app/main/home_page.h"

#include <QPointer>
#include <memory>

#include "app/main/app_root.h"
#include "app/views/entry/entry_view.h"
#include "app/views/entry/integrity_dialogs.h"
#include "app/views/entry/runtime_account_dialogs.h"
#include "app/views/exam/exam_webview.h"
#include "app/views/google/google_login_page.h"
#include "app/views/report/debugger_dialog.h"
#include "app/views/ui/overlay_stack.h"

namespace orv {

namespace {

// "Lapor Kendala" over whichever screen asked for it.
std::function<QCoro::Task<>()> problemReportOver(AppRoot& root,
                                                 std::shared_ptr<QPointer<QWidget>> screen) {
  return [&root, screen]() {
    return DebuggerDialog::show(*screen, {root.config(), root.clock(), root.activity(),
                                          root.errorReporter(), root.tasks()});
  };
}

// The problem report dialog, as the entry screen opens it; shared with the screens that offer
// "Lapor Kendala" themselves.
using ReportHook = std::shared_ptr<std::function<QCoro::Task<>()>>;

GoogleLoginServices googleLoginServices(AppRoot& root) {
  return {root.config(),        root.webViewRuntime(), root.runtimeInstaller(), root.google(),
          root.errorReporter(), &root.requestGuard(),  &root.activity()};
}

QCoro::Task<bool> openGoogleLogin(AppRoot& root, QPointer<QWidget> screen, ReportHook report,
                                  bool switchAccount) {
  GoogleLoginHooks hooks;
  if (report && *report) hooks.openProblemReport = *report;
  auto opening =
      GoogleLoginPage::open(screen, googleLoginServices(root), std::move(hooks), switchAccount);
  co_return co_await opening;
}

QCoro::Task<> showWebViewDialog(AppRoot& root, QPointer<EntryView> entry) {
  ui::OverlayStack* stack = entry ? ui::OverlayStack::of(entry) : nullptr;
  if (!stack) co_return;
  auto* dialog = new entry::WebViewStatusDialog(root.webViewRuntime(), root.runtimeInstaller());
  // The Edge chip shows the install's result at once, not at the next refresh.
  QObject::connect(dialog, &entry::WebViewStatusDialog::installFinished, entry.data(),
                   [entry] { entry->_rebuild(); });
  auto showing = stack->showDialog(dialog, true);
  co_await showing;
}

// The exam screen over the entry screen; completes with its closing text when it closes.
QCoro::Task<QVariant> openExamScreen(AppRoot& root, QPointer<QWidget> entry, ExamSession session,
                                     ReportHook report) {
  ui::OverlayStack* stack = entry ? ui::OverlayStack::of(entry) : nullptr;
  if (!stack) co_return QVariant();
  root.startupMarks().mark("exam_screen_open");
  auto examScreen = std::make_shared<QPointer<QWidget>>();
  ExamScreenHooks hooks;
  hooks.showWarning = [examScreen](ui::Icon icon, QString message, QString title) {
    return entry::showWarningDialog(*examScreen, icon, std::move(message), std::move(title));
  };
  hooks.installRuntime = [&root](std::function<void(const QString&)> onStatus) {
    return root.runtimeInstaller().installRuntimeAutomatically(std::move(onStatus));
  };
  hooks.openProblemReport = problemReportOver(root, examScreen);
  hooks.openGoogleLogin = [&root, examScreen, report](bool switchAccount) {
    return openGoogleLogin(root, *examScreen, report, switchAccount);
  };
  ExamScreenServices services{root.config(),         root.clock(),    root.paths(),
                              root.security(),       root.activity(), root.errorReporter(),
                              root.webViewRuntime(), root.audio(),    root.proctorLock(),
                              root.exitGuard(),      root.tasks(),    &root.google()};
  services.lifecycle = &root.lifecycle();
  services.environment = &root.environment();
  services.requests = &root.requestGuard();
  services.warmUp = &root.webEngineWarmUp();
  auto* screen = new ExamWebView(std::move(session), services, std::move(hooks));
  *examScreen = screen;
  // The window keeps its last frame until the exam page has something to show: drawing the
  // screen meanwhile would hold up the page's first steps, which run on this thread too.
  if (!screen->isFirstPageShown()) stack->holdFrameUntil(screen, &ExamWebView::firstPageShown);
  const QVariant closing = co_await stack->push(screen);
  co_return closing;
}

}  // namespace

QWidget* makeHomePage(AppRoot& root, const std::optional<QString>& initialToken) {
  auto entryScreen = std::make_shared<QPointer<QWidget>>();
  EntryHooks hooks;
  // Filled below once every hook is set, so the screens opened later see the same one.
  auto report = std::make_shared<std::function<QCoro::Task<>()>>();
  hooks.openExamScreen = [&root, entryScreen, report](ExamSession session) {
    return openExamScreen(root, *entryScreen, std::move(session), report);
  };
  hooks.showWebViewDialog = [&root, entryScreen] {
    return showWebViewDialog(root, qobject_cast<EntryView*>(entryScreen->data()));
  };
  hooks.showGoogleAccountDialog = [&root, entryScreen, report] {
    QPointer<QWidget> entry = *entryScreen;
    return entry::runGoogleAccountDialog(entry, root.google(), [&root, entry, report] {
      return openGoogleLogin(root, entry, report, /*switchAccount=*/false);
    });
  };
  hooks.openProblemReport = problemReportOver(root, entryScreen);
  EntryServices services{root.config(),
                         root.clock(),
                         root.paths(),
                         root.security(),
                         root.activity(),
                         root.errorReporter(),
                         root.webViewRuntime(),
                         root.audio(),
                         root.proctorLock(),
                         root.updates(),
                         root.google(),
                         root.tasks(),
                         &root.sessionCacheWriter()};
  services.environment = &root.environment();
  services.lifetime = &root.lifetime();
  *report = hooks.openProblemReport;
  auto* view = new EntryView(services, std::move(hooks), initialToken);
  *entryScreen = view;
  root.startupMarks().markFirstPaint(view, "entry_first_frame");
  return view;
}

}  // namespace orv
