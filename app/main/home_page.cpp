#include "app/main/home_page.h"

#include <QPointer>
#include <memory>

#include "app/main/app_root.h"
#include "app/views/entry/entry_view.h"
#include "app/views/entry/integrity_dialogs.h"
#include "app/views/exam/exam_webview.h"
#include "app/views/ui/overlay_stack.h"

namespace orv {

namespace {

// The exam screen over the entry screen; completes with its closing text when it closes.
QCoro::Task<QVariant> openExamScreen(AppRoot& root, QPointer<QWidget> entry, ExamSession session) {
  ui::OverlayStack* stack = entry ? ui::OverlayStack::of(entry) : nullptr;
  if (!stack) co_return QVariant();
  auto examScreen = std::make_shared<QPointer<QWidget>>();
  ExamScreenHooks hooks;
  hooks.showWarning = [examScreen](ui::Icon icon, QString message, QString title) {
    return entry::showWarningDialog(*examScreen, icon, std::move(message), std::move(title));
  };
  hooks.installRuntime = [&root](std::function<void(const QString&)> onStatus) {
    return root.runtimeInstaller().installRuntimeAutomatically(std::move(onStatus));
  };
  ExamScreenServices services{root.config(),         root.clock(),
                              root.paths(),          root.security(),
                              root.activity(),       root.errorReporter(),
                              root.webViewRuntime(), root.audio(),
                              root.proctorLock(),    nullptr};
  auto* screen = new ExamWebView(std::move(session), services, std::move(hooks));
  *examScreen = screen;
  const QVariant closing = co_await stack->push(screen);
  co_return closing;
}

}  // namespace

QWidget* makeHomePage(AppRoot& root, const std::optional<QString>& initialToken) {
  auto entryScreen = std::make_shared<QPointer<QWidget>>();
  EntryHooks hooks;
  hooks.openExamScreen = [&root, entryScreen](ExamSession session) {
    return openExamScreen(root, *entryScreen, std::move(session));
  };
  EntryServices services{root.config(),         root.clock(),    root.paths(),
                         root.security(),       root.activity(), root.errorReporter(),
                         root.webViewRuntime(), root.audio(),    root.proctorLock(),
                         root.updates(),        root.google(),   root.tasks()};
  auto* view = new EntryView(services, std::move(hooks), initialToken);
  *entryScreen = view;
  return view;
}

}  // namespace orv
