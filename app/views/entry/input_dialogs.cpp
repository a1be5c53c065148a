#include "app/views/entry/input_dialogs.h"
#include "app/views/ui/theme.h"

#include <QAction>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "app/views/entry/entry_icons.h"
#include "app/views/entry/entry_input.h"
#include "app/views/ui/buttons.h"

namespace orv::entry {

using namespace ui;

namespace {

QLineEdit* makeField(DialogFrame* d, Icon icon) {
  auto* field = new QLineEdit(d);
  field->setMinimumHeight(50);
  styleTextField(field);
  field->addAction(makeIcon(icon, color(colors::kBlueGrey)), QLineEdit::LeadingPosition);
  field->setFocusPolicy(Qt::StrongFocus);
  d->content()->addWidget(field);
  return field;
}

// The focus goes into the field once the dialog is on screen.
void focusWhenShown(QLineEdit* field) {
  QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
}

}  // namespace

TokenDialog::TokenDialog(QWidget* parent) : DialogFrame(parent) {
  setPreferredWidth(480);
  setTitle(QStringLiteral("Masuk dengan Token"), glyph::Key, color(colors::kPrimary));
  addMessage(
      QStringLiteral("Ketik Kode / Token Ujian 5 Digit yang diberikan oleh pengawas ruang:"));
  field_ = makeField(this, glyph::Key);
  field_->setAccessibleName(QStringLiteral("Kode / Token Ujian"));
  field_->setPlaceholderText(QStringLiteral("Contoh: 74921 atau K892A (5 Digit)"));
  field_->setFont(textFont(16, QFont::Bold, 1.5));
  field_->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText);
  addButton(new TextButton(QStringLiteral("Batal")), QVariant());
  submit_ = addButton(new FilledButton(QStringLiteral("Mulai Ujian"), Icon::Login), std::nullopt);
  connect(submit_, &QAbstractButton::clicked, this, &TokenDialog::_submit);
  connect(field_, &QLineEdit::returnPressed, this, &TokenDialog::_submit);
  focusWhenShown(field_);
}

void TokenDialog::_submit() { done(normalizeToken(field_->text())); }

UrlDialog::UrlDialog(const QString& hint, QWidget* parent) : DialogFrame(parent) {
  setPreferredWidth(480);
  setTitle(QStringLiteral("Masuk dengan URL"), Icon::Link, color(colors::kPrimary));
  addMessage(QStringLiteral(
      "Masukkan URL Ujian lengkap (Google Form, Microsoft Form, Quizizz, Wayground, atau CBT):"));
  field_ = makeField(this, glyph::Public);
  field_->setAccessibleName(QStringLiteral("URL Ujian"));
  field_->setText(QStringLiteral("https://"));
  field_->setCursorPosition(8);
  field_->setPlaceholderText(hint);
  field_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase |
                              Qt::ImhNoPredictiveText);
  addButton(new TextButton(QStringLiteral("Batal")), QVariant());
  submit_ = addButton(new FilledButton(QStringLiteral("Buka Lembar Ujian"), Icon::Language),
                      std::nullopt);
  connect(submit_, &QAbstractButton::clicked, this, &UrlDialog::_submit);
  connect(field_, &QLineEdit::returnPressed, this, &UrlDialog::_submit);
  focusWhenShown(field_);
}

void UrlDialog::_submit() { done(urlDialogInput(field_->text()).value_or(QString())); }

}  // namespace orv::entry
