// A page's alert(), confirm() or prompt() drawn inside the window, over the scrim like every
// other dialog, instead of the engine's own top-level window.
#pragma once

#include <qcorotask.h>
#include <QPointer>

#include "app/core/platform/web_engine.h"
#include "app/views/ui/dialog_frame.h"

class QLineEdit;

namespace orv::ui {

class MaterialButton;
class OverlayStack;

class ScriptDialog : public DialogFrame {
  Q_OBJECT
 public:
  explicit ScriptDialog(const ScriptDialogRequest& request, QWidget* parent = nullptr);

  const ScriptDialogRequest& request() const { return request_; }
  QLineEdit* field() const { return field_; }  // prompt only
  MaterialButton* acceptButton() const { return accept_; }
  MaterialButton* cancelButton() const { return cancel_; }  // none for an alert

  // The page's answer for a result of showDialog: declined unless accepted.
  ScriptDialogAnswer answerFor(const QVariant& result) const;

 private:
  void _accept();

  ScriptDialogRequest request_;
  QLineEdit* field_ = nullptr;
  MaterialButton* accept_ = nullptr;
  MaterialButton* cancel_ = nullptr;
};

// Shows `dialog` in `stack` and answers once it closes (declined when it was dismissed, or
// the stack went away).
QCoro::Task<ScriptDialogAnswer> showScriptDialog(QPointer<OverlayStack> stack,
                                                 QPointer<ScriptDialog> dialog);

}  // namespace orv::ui
