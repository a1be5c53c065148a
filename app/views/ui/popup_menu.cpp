#include "app/views/ui/popup_menu.h"

#include <QPainter>

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/views/ui/overlay_stack.h"
#include "app/views/ui/plain_label.h"
#include "app/views/ui/theme.h"

namespace orv::ui {

PopupMenu::PopupMenu(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("popupMenu"));
  setStyleSheet(QStringLiteral("#popupMenu { background: white; border-radius: 8px; }"));
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(24);
  shadow->setOffset(0, 4);
  shadow->setColor(QColor(0, 0, 0, 70));
  setGraphicsEffect(shadow);
  rows_ = new QVBoxLayout(this);
  rows_->setContentsMargins(0, 6, 0, 6);
  rows_->setSpacing(0);
  setMinimumWidth(220);
}

QLabel* PopupMenu::addHeader(const QString& text, const QColor& color, bool bold) {
  QLabel* label = plainLabel(text, this);
  label->setContentsMargins(16, 8, 16, 8);
  setTextColor(label, color);
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  rows_->addWidget(label);
  return label;
}

void PopupMenu::addSeparator() {
  auto* line = new QFrame(this);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(color(colors::kOutlineVariant).name()));
  rows_->addSpacing(4);
  rows_->addWidget(line);
  rows_->addSpacing(4);
}

QAbstractButton* PopupMenu::addItem(Icon icon, const QColor& iconColor, const QString& text,
                                    QVariant value) {
  auto* item = new QToolButton(this);
  item->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The glyph sits at the left of a wider field, so a gap of 12 pixels parts it from its text.
  constexpr int kGlyph = 20, kGap = 12;
  const qreal dpr = devicePixelRatioF();
  QPixmap field(QSize(kGlyph + kGap, kGlyph) * dpr);
  field.setDevicePixelRatio(dpr);
  field.fill(Qt::transparent);
  {
    QPainter p(&field);
    p.drawPixmap(QPointF(0, 0), iconPixmap(icon, kGlyph, iconColor, dpr));
  }
  item->setIcon(QIcon(field));
  item->setIconSize(QSize(kGlyph + kGap, kGlyph));
  item->setText(text);
  item->setFocusPolicy(Qt::StrongFocus);
  item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  item->setMinimumHeight(44);
  item->setStyleSheet(
      QStringLiteral("QToolButton { border: none; background: transparent; text-align: left;"
                     " padding: 0 16px; color: %1; }"
                     "QToolButton:hover, QToolButton:focus { background: %2; }")
          .arg(color(colors::kNavy).name(), color(colors::kSurfaceContainerHigh).name()));
  connect(item, &QToolButton::clicked, this, [this, value] { choose(value); });
  rows_->addWidget(item);
  items_.append(item);
  return item;
}

QStringList PopupMenu::itemTexts() const {
  QStringList texts;
  for (const QAbstractButton* item : items_) texts << item->text();
  return texts;
}

void PopupMenu::choose(const QVariant& value) { OverlayStack::close(this, value); }

void PopupMenu::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  // The keyboard starts on the first item, as a menu's does.
  if (!items_.isEmpty()) items_.first()->setFocus(Qt::PopupFocusReason);
}

void PopupMenu::keyPressEvent(QKeyEvent* event) {
  const qsizetype at = items_.indexOf(qobject_cast<QAbstractButton*>(focusWidget()));
  switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up: {
      if (items_.isEmpty()) break;
      const qsizetype step = event->key() == Qt::Key_Down ? 1 : -1;
      const qsizetype n = items_.size();
      const qsizetype next = at < 0 ? (step > 0 ? 0 : n - 1) : (at + step + n) % n;
      items_[next]->setFocus(Qt::TabFocusReason);
      event->accept();
      return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (at >= 0) {
        event->accept();
        items_[at]->click();
        return;
      }
      break;
    default:
      break;
  }
  QFrame::keyPressEvent(event);
}

}  // namespace orv::ui
