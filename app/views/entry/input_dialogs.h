// The token and URL dialogs of the entry screen. Both close with the text to start with
// (a QString, already cleaned by the dialog's rule) on "submit" or Enter, and with an
// invalid result on "Batal", a tap outside or Escape.
#pragma once

#include <QString>

#include "app/views/ui/dialog_frame.h"

class QLineEdit;

namespace orv::entry {

class TokenDialog : public ui::DialogFrame {
  Q_OBJECT
 public:
  explicit TokenDialog(QWidget* parent = nullptr);
  QLineEdit* field() const { return field_; }
  ui::MaterialButton* submitButton() const { return submit_; }

 private:
  void _submit();
  QLineEdit* field_;
  ui::MaterialButton* submit_;
};

class UrlDialog : public ui::DialogFrame {
  Q_OBJECT
 public:
  explicit UrlDialog(const QString& hint, QWidget* parent = nullptr);
  QLineEdit* field() const { return field_; }
  ui::MaterialButton* submitButton() const { return submit_; }

 private:
  void _submit();
  QLineEdit* field_;
  ui::MaterialButton* submit_;
};

}  // namespace orv::entry
