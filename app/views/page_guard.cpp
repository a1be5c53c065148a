#include "app/views/page_guard.h"

#include <QWidget>

#include "app/core/platform/web_engine.h"
#include "app/core/services/activity_logger.h"
#include "app/views/ui/overlay_stack.h"
#include "app/views/ui/script_dialog.h"

namespace orv {

PageGuard::PageGuard(QWidget& screen, ActivityLogger* activity,
                     std::function<void(QCoro::Task<>)> start)
    : QObject(&screen), screen_(&screen), activity_(activity), start_(std::move(start)) {}

PageGuard::~PageGuard() { closeDialogs(); }

void PageGuard::watch(WebView& view) {
  connect(&view, &WebView::fileChoiceRefused, this, &PageGuard::_refuseFileChoice);
  QPointer<PageGuard> self(this);
  view.setScriptDialogHandler([self](const ScriptDialogRequest& request,
                                     std::function<void(const ScriptDialogAnswer&)> answer) {
    ui::OverlayStack* stack = self && self->screen_ ? ui::OverlayStack::of(self->screen_) : nullptr;
    if (!stack) {
      answer({});
      return;
    }
    auto* dialog = new ui::ScriptDialog(request);
    std::erase_if(self->dialogs_, [](const QPointer<ui::ScriptDialog>& d) { return !d; });
    self->dialogs_.emplace_back(dialog);
    // Free of the guard: the screen may be gone when the dialog closes.
    auto showing = [](QPointer<ui::OverlayStack> s, QPointer<ui::ScriptDialog> d,
                      std::function<void(const ScriptDialogAnswer&)> reply) -> QCoro::Task<> {
      const ScriptDialogAnswer a = co_await ui::showScriptDialog(s, d);
      reply(a);
    };
    self->start_(showing(stack, dialog, std::move(answer)));
  });
}

void PageGuard::closeDialogs() {
  for (auto& d : dialogs_)
    if (d) ui::OverlayStack::close(d);
  dialogs_.clear();
}

void PageGuard::_refuseFileChoice(const QUrl& pageUrl) {
  if (screen_)
    if (auto* stack = ui::OverlayStack::of(screen_))
      stack->showNotice(kUploadRefusedText, ui::NoticeKind::Failure, std::chrono::seconds(3));
  if (activity_)
    activity_->log(QStringLiteral("FILE_UPLOAD_BLOCKED"),
                   QStringLiteral("Pemilihan berkas ditolak: unggah berkas tidak diizinkan "
                                  "selama ujian"),
                   pageUrl.isEmpty() ? std::nullopt : std::optional<QString>(pageUrl.toString()));
}

}  // namespace orv
