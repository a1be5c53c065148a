#include "app/views/ui/script_dialog.h"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "app/views/ui/buttons.h"
#include "app/views/ui/overlay_stack.h"
#include "app/views/ui/theme.h"

namespace orv::ui {

namespace {

constexpr int kAccepted = 1;

QString titleFor(const ScriptDialogRequest& r) {
  if (r.kind == ScriptDialogRequest::Kind::LeavePage)
    return QStringLiteral("Tinggalkan halaman ini?");
  const QString host = r.origin.host();
  return host.isEmpty() ? QStringLiteral("Pesan dari halaman")
                        : QStringLiteral("Pesan dari ") + host;
}

}  // namespace

ScriptDialog::ScriptDialog(const ScriptDialogRequest& request, QWidget* parent)
    : DialogFrame(parent), request_(request) {
  using Kind = ScriptDialogRequest::Kind;
  setPreferredWidth(460);
  setTitle(titleFor(request), request.kind == Kind::LeavePage ? Icon::WarningAmber : Icon::Info,
           color(colors::kPrimary));
  const QString message = request.kind == Kind::LeavePage
                              ? QStringLiteral("Perubahan yang Anda buat mungkin tidak disimpan.")
                              : request.message;
  if (!message.isEmpty()) addMessage(message);
  if (request.kind == Kind::Prompt) {
    field_ = new QLineEdit(this);
    field_->setMinimumHeight(44);
    styleTextField(field_);
    field_->setText(request.defaultText);
    field_->selectAll();
    field_->setAccessibleName(message);
    content()->addWidget(field_);
    connect(field_, &QLineEdit::returnPressed, this, &ScriptDialog::_accept);
    QTimer::singleShot(0, field_, [f = field_] { f->setFocus(Qt::OtherFocusReason); });
  }
  if (request.kind != Kind::Alert)
    cancel_ = addButton(
        new TextButton(QStringLiteral("Batal"), std::nullopt, color(colors::kOnSurfaceVariant)),
        QVariant());
  accept_ =
      addButton(new FilledButton(request.kind == Kind::LeavePage ? QStringLiteral("Tinggalkan")
                                                                 : QStringLiteral("OK")),
                std::nullopt);
  connect(accept_, &QAbstractButton::clicked, this, &ScriptDialog::_accept);
  // Enter answers as it would in a browser's own dialog.
  if (!field_) QTimer::singleShot(0, accept_, [b = accept_] { b->setFocus(Qt::OtherFocusReason); });
}

void ScriptDialog::_accept() { done(kAccepted); }

ScriptDialogAnswer ScriptDialog::answerFor(const QVariant& result) const {
  if (result.toInt() != kAccepted) return {};
  return {true, field_ ? field_->text() : QString()};
}

QCoro::Task<ScriptDialogAnswer> showScriptDialog(QPointer<OverlayStack> stack,
                                                 QPointer<ScriptDialog> dialog) {
  if (!stack || !dialog) co_return ScriptDialogAnswer{};
  // The answer is read when the dialog closes, before the stack deletes it.
  ScriptDialogAnswer answer;
  const QMetaObject::Connection reading = QObject::connect(
      dialog, &DialogFrame::finished, dialog,
      [&answer, d = dialog.data()](const QVariant& r) { answer = d->answerFor(r); });
  auto shown = stack->showDialog(dialog, /*dismissOnScrimTap=*/false);
  co_await shown;
  QObject::disconnect(reading);
  co_return answer;
}

}  // namespace orv::ui
