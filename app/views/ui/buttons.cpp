#include "app/views/ui/buttons.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/views/ui/spinner.h"

namespace orv::ui {

MaterialButton::MaterialButton(Style style, const QString& text, std::optional<Icon> icon,
                               QColor accent, QWidget* parent)
    : QAbstractButton(parent), style_(style), glyph_(icon), accent_(std::move(accent)) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
  // Mouse clicks do not leave a focus ring behind; Tab still reaches every button.
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(style == Style::RoundIcon ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                QSizePolicy::Fixed);
  if (style == Style::RoundIcon) setFixedSize(sizeHint());
  busyTimer_.setInterval(16);
  connect(&busyTimer_, &QTimer::timeout, this, [this] {
    busyPhase_ = (busyPhase_ + 1) % 900;
    update();
  });
}

void MaterialButton::setCompact(bool compact) {
  compact_ = compact;
  updateGeometry();
  update();
}

void MaterialButton::setBusy(bool busy) {
  if (busy == isBusy()) return;
  if (busy) {
    busyPhase_ = 0;
    busyTimer_.start();
  } else {
    busyTimer_.stop();
  }
  updateGeometry();
  update();
}

void MaterialButton::focusInEvent(QFocusEvent* event) {
  const Qt::FocusReason r = event->reason();
  keyboardFocus_ =
      r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason;
  QAbstractButton::focusInEvent(event);
}

void MaterialButton::setAccent(const QColor& accent) {
  accent_ = accent;
  update();
}

void MaterialButton::setGlyph(std::optional<Icon> icon) {
  glyph_ = icon;
  updateGeometry();
  update();
}

int MaterialButton::height_() const {
  switch (style_) {
    case Style::Filled:
    case Style::Outlined:
      return compact_ ? 36 : 52;
    case Style::Pill:
      return 36;
    case Style::Text:
      return 40;
    case Style::RoundIcon:
      return 44;
  }
  return 40;
}

int MaterialButton::iconSize_() const {
  switch (style_) {
    case Style::Pill:
      return 18;
    case Style::RoundIcon:
      return 22;
    default:
      return 20;
  }
}

int MaterialButton::padding_() const {
  switch (style_) {
    case Style::Filled:
    case Style::Outlined:
      return compact_ ? 14 : 24;
    case Style::Pill:
      return 14;
    case Style::Text:
      return 12;
    case Style::RoundIcon:
      return 0;
  }
  return 16;
}

QSize MaterialButton::sizeHint() const {
  if (style_ == Style::RoundIcon) return {height_(), height_()};
  const QFontMetrics fm(style_ == Style::Pill ? textFont(TextRole::LabelSmall)
                                              : textFont(TextRole::Label));
  int w = 2 * padding_() + fm.horizontalAdvance(text());
  if (glyph_ || isBusy()) w += iconSize_() + (text().isEmpty() ? 0 : 8);
  // A little slack: the painted text is elided against fractional advances.
  return {qMax(w + 4, height_()), height_()};
}

QSize MaterialButton::minimumSizeHint() const { return sizeHint(); }

QColor MaterialButton::contentColor_() const {
  if (!isEnabled() && shownWhileDisabled_) return withAlpha(colors::kOnPrimary, 0.85);
  if (!isEnabled()) return withAlpha(colors::kOnSurface, 0.38);
  return style_ == Style::Filled ? color(colors::kOnPrimary) : accent_;
}

bool pressOnEnter(QAbstractButton& button, QKeyEvent& event) {
  if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) return false;
  event.accept();
  if (!event.isAutoRepeat()) button.animateClick();
  return true;
}

void MaterialButton::setShownWhileDisabled(bool shown) {
  shownWhileDisabled_ = shown;
  update();
}

void MaterialButton::keyPressEvent(QKeyEvent* event) {
  if (!pressOnEnter(*this, *event)) QAbstractButton::keyPressEvent(event);
}

void MaterialButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  update();
}

void MaterialButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  update();
}

void MaterialButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  const qreal radius =
      (style_ == Style::Filled || style_ == Style::Outlined) ? kRadiusMedium + 2 : r.height() / 2;
  QPainterPath shape;
  shape.addRoundedRect(r, radius, radius);

  // Container.
  QColor fill = Qt::transparent;
  if (style_ == Style::Filled)
    fill = isEnabled() || shownWhileDisabled_ ? accent_ : withAlpha(colors::kOnSurface, 0.12);
  if (style_ == Style::Pill || style_ == Style::RoundIcon)
    fill = isEnabled() ? tint(accent_, 0.12) : withAlpha(colors::kOnSurface, 0.08);
  p.fillPath(shape, fill);

  // State layer: the content colour over the container, stronger while pressed.
  if (isEnabled()) {
    const qreal layer = isDown() ? 0.14 : (underMouse() ? 0.08 : 0.0);
    if (layer > 0) p.fillPath(shape, withAlpha(contentColor_(), layer));
  }

  if (style_ == Style::Outlined) {
    p.setPen(QPen(isEnabled() ? accent_ : withAlpha(colors::kOnSurface, 0.12), 1.5));
    p.drawPath(shape);
  }
  if (showsFocusRing()) {
    QPainterPath ring;
    const QRectF fr = r.adjusted(-0.5, -0.5, 0.5, 0.5);
    ring.addRoundedRect(fr, radius + 0.5, radius + 0.5);
    p.setPen(QPen(color(colors::kSecondary), 2));
    p.drawPath(ring);
  }

  // Content: icon, then text, centred together.
  const QColor fg = contentColor_();
  const QFont labelFont =
      style_ == Style::Pill ? textFont(TextRole::LabelSmall) : textFont(TextRole::Label);
  const QFontMetrics fm(labelFont);
  const bool busy = isBusy();
  const int iconW = glyph_ || busy ? iconSize_() : 0;
  const int gap = (iconW && !text().isEmpty()) ? 8 : 0;
  const int room = qMax(0, width() - 2 * padding_() - iconW - gap);
  const QString label = fm.elidedText(text(), Qt::ElideRight, room);
  const int textW = label.isEmpty() ? 0 : fm.horizontalAdvance(label);
  const int total = iconW + gap + textW;
  qreal x = (width() - total) / 2.0;
  if (busy) {
    const QRectF spot(x + 2, (height() - iconW) / 2.0 + 2, iconW - 4, iconW - 4);
    paintSpinnerFrame(p, spot, fg, 2, busyPhase_);
    x += iconW + gap;
  } else if (glyph_) {
    const QPixmap pm = iconPixmap(*glyph_, iconSize_(), fg, devicePixelRatioF());
    p.drawPixmap(QPointF(x, (height() - iconW) / 2.0), pm);
    x += iconW + gap;
  }
  if (textW) {
    p.setFont(labelFont);
    p.setPen(fg);
    p.drawText(QRectF(x, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
  }
}

QToolButton* makeBarIconButton(Icon icon, const QString& toolTip) {
  auto* b = new QToolButton;
  b->setIcon(makeIcon(icon, Qt::white));
  b->setIconSize(QSize(22, 22));
  b->setToolTip(toolTip);
  b->setAccessibleName(toolTip);
  b->setAutoRaise(true);
  b->setFixedSize(40, 40);
  b->setStyleSheet(
      QStringLiteral("QToolButton { border: none; border-radius: 20px; background: transparent; }"
                     "QToolButton:hover { background: rgba(255,255,255,0.12); }"
                     // Only Tab gives these buttons the focus: its ring is the keyboard's.
                     "QToolButton:focus { border: 2px solid %1; }")
          .arg(color(colors::kSecondary).name()));
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

}  // namespace orv::ui
