#include "app/views/ui/dialog_frame.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/views/ui/buttons.h"
#include "app/views/ui/card.h"
#include "app/views/ui/overlay_stack.h"
#include "app/views/ui/plain_label.h"

namespace orv::ui {

namespace {
constexpr int kShadow = 10;
constexpr int kIconField = 44;
}  // namespace

DialogFrame::DialogFrame(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(kShadow + 24, kShadow + 24, kShadow + 24, kShadow + 20);
  outer->setSpacing(16);

  titleRow_ = new QWidget(this);
  auto* row = new QHBoxLayout(titleRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);
  titleIcon_ = ui::plainLabel({}, titleRow_);
  titleIcon_->setFixedSize(kIconField, kIconField);
  titleIcon_->hide();
  title_ = ui::plainLabel({}, titleRow_);
  title_->setFont(textFont(20, QFont::Bold));
  title_->setWordWrap(true);
  row->addWidget(titleIcon_, 0, Qt::AlignVCenter);
  row->addWidget(title_, 1, Qt::AlignVCenter);
  titleRow_->hide();
  outer->addWidget(titleRow_);

  content_ = new QVBoxLayout();
  content_->setSpacing(12);
  outer->addLayout(content_);

  buttons_ = new QHBoxLayout();
  buttons_->setSpacing(8);
  buttons_->addStretch(1);
  outer->addSpacing(4);
  outer->addLayout(buttons_);
}

void DialogFrame::setTitle(const QString& title, std::optional<Icon> icon, QColor iconColor,
                           QColor titleColor) {
  title_->setText(title);
  ui::setTextColor(title_, titleColor);
  if (icon) {
    const qreal dpr = devicePixelRatioF();
    QPixmap field(QSize(kIconField, kIconField) * dpr);
    field.setDevicePixelRatio(dpr);
    field.fill(Qt::transparent);
    QPainter p(&field);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tint(iconColor, 0.14));
    p.drawEllipse(QRectF(0, 0, kIconField, kIconField));
    const int glyph = 26;
    p.drawPixmap(QPointF((kIconField - glyph) / 2.0, (kIconField - glyph) / 2.0),
                 iconPixmap(*icon, glyph, iconColor, dpr));
    p.end();
    titleIcon_->setPixmap(field);
    titleIcon_->show();
  } else {
    titleIcon_->hide();
  }
  titleRow_->show();
}

QLabel* DialogFrame::addMessage(const QString& text) {
  auto* label = ui::plainLabel(text, this);
  label->setWordWrap(true);
  label->setFont(textFont(TextRole::Body));
  setTextColor(label, color(colors::kOnSurfaceVariant));
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  content_->addWidget(label);
  return label;
}

MaterialButton* DialogFrame::addButton(MaterialButton* button, std::optional<QVariant> result) {
  button->setParent(this);
  buttons_->addWidget(button);
  default_ = button;
  if (result) {
    connect(button, &QAbstractButton::clicked, this, [this, r = *result] { done(r); });
  }
  return button;
}

void DialogFrame::done(const QVariant& result) {
  if (done_) return;
  done_ = true;
  emit finished(result);
  OverlayStack::close(this, result);
}

void DialogFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF r = QRectF(rect()).adjusted(kShadow, kShadow - 3, -kShadow, -kShadow - 3);
  paintElevatedSurface(p, r, kRadiusDialog, color(colors::kSurface), kShadow, false);
}

void DialogFrame::mousePressEvent(QMouseEvent* event) { event->accept(); }

bool DialogFrame::pressDefault() {
  if (!default_ || !default_->isVisible() || !default_->isEnabled()) return false;
  default_->animateClick();
  return true;
}

void DialogFrame::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // A field handles its own Enter (and passes the key on).
  if (enter && !event->isAutoRepeat() && !qobject_cast<QLineEdit*>(focusWidget()) &&
      pressDefault()) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace orv::ui
