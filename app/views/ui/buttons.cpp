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

BarButton::BarButton(const Look& look, QWidget* parent) : QToolButton(parent), look_(look) {
  setAutoRaise(true);  // repainted as the mouse comes and goes
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

namespace {
constexpr int kBarButtonPadding = 18;  // beside the icon and the text
constexpr int kBarButtonGap = 3;       // between them
}  // namespace

QSize BarButton::sizeHint() const {
  constexpr int kPadding = kBarButtonPadding, kGap = kBarButtonGap;
  if (text().isEmpty()) return iconSize() + QSize(2 * kPadding, 2 * kPadding);
  QFont f = font();
  f.setBold(true);
  const int textWidth = QFontMetrics(f).horizontalAdvance(text());
  return QSize(2 * kPadding + iconSize().width() + kGap + textWidth + 2,
               qMax(iconSize().height(), QFontMetrics(f).height()) + 2 * kGap);
}

void BarButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool focusRing = hasFocus();
  const QColor fill =
      underMouse() && isEnabled() && look_.hoverFill.isValid() ? look_.hoverFill : look_.fill;
  const qreal inset = focusRing ? 1.0 : 0.5;
  const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  const qreal radius = qMin<qreal>(look_.radius, qMin(box.width(), box.height()) / 2);
  if (focusRing) {
    p.setPen(QPen(color(colors::kSecondary), 2));
  } else if (look_.border.isValid()) {
    p.setPen(QPen(look_.border, 1));
  } else {
    p.setPen(Qt::NoPen);
  }
  p.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
  p.drawRoundedRect(box, radius, radius);

  const QPixmap glyph =
      icon().pixmap(iconSize(), devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
  const QSize glyphSize = glyph.deviceIndependentSize().toSize();
  if (text().isEmpty()) {
    p.drawPixmap(QPoint((width() - glyphSize.width()) / 2, (height() - glyphSize.height()) / 2),
                 glyph);
    return;
  }
  constexpr int kGap = kBarButtonGap;
  QFont f = font();
  f.setBold(true);
  const int textWidth = QFontMetrics(f).horizontalAdvance(text());
  const int x = (width() - glyphSize.width() - kGap - textWidth) / 2;
  p.drawPixmap(QPoint(x, (height() - glyphSize.height()) / 2), glyph);
  p.setFont(f);
  p.setPen(look_.text.isValid() ? look_.text : palette().color(QPalette::ButtonText));
  p.drawText(QRect(x + glyphSize.width() + kGap, 0, textWidth + 1, height()),
             Qt::AlignVCenter | Qt::AlignLeft, text());
}

BarButton* makeBarIconButton(const QIcon& icon, const QString& toolTip) {
  auto* b = new BarButton({QColor(), QColor(255, 255, 255, 31), QColor(), 20, QColor()});
  b->setIcon(icon);
  b->setIconSize(QSize(22, 22));
  b->setToolTip(toolTip);
  b->setAccessibleName(toolTip);
  b->setFixedSize(40, 40);
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

BarButton* makeBarIconButton(Icon icon, const QString& toolTip) {
  return makeBarIconButton(makeIcon(icon, Qt::white), toolTip);
}

}  // namespace orv::ui
