#include "app/views/ui/chip.h"

#include <QPainter>

#include "app/views/ui/theme.h"

namespace orv::ui {

namespace {
constexpr int kHeight = 32;
constexpr int kMark = 16;
constexpr int kPadding = 10;
constexpr int kGap = 6;
}  // namespace

StatusChip::StatusChip(const QString& text, Tone tone, std::optional<Icon> mark, QWidget* parent)
    : QWidget(parent), text_(text), tone_(tone), mark_(mark.value_or(toneMark(tone))) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(text);
}

void StatusChip::setState(const QString& text, Tone tone, std::optional<Icon> mark) {
  text_ = text;
  tone_ = tone;
  mark_ = mark.value_or(toneMark(tone));
  setAccessibleName(text);
  updateGeometry();
  update();
}

QColor StatusChip::toneColor(Tone tone) {
  switch (tone) {
    case Tone::Ok:
      return color(colors::kGreen);
    case Tone::Warning:
      return color(colors::kAmberText);  // amber text stays readable on its tint
    case Tone::Error:
      return color(colors::kRed);
    case Tone::Info:
      return color(colors::kBlue);
    case Tone::Neutral:
      return color(colors::kBlueGrey);
  }
  return color(colors::kBlueGrey);
}

Icon StatusChip::toneMark(Tone tone) {
  switch (tone) {
    case Tone::Ok:
      return Icon::CheckCircle;
    case Tone::Warning:
      return Icon::Warning;
    case Tone::Error:
      return Icon::Cancel;
    case Tone::Info:
    case Tone::Neutral:
      return Icon::Info;
  }
  return Icon::Info;
}

QSize StatusChip::sizeHint() const {
  const QFontMetrics fm(textFont(TextRole::LabelSmall));
  return {2 * kPadding + kMark + kGap + fm.horizontalAdvance(text_), kHeight};
}

void StatusChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor c = toneColor(tone_);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(withAlpha(c, 0.30), 1));
  p.setBrush(tint(c, 0.10));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  p.drawPixmap(QPointF(kPadding, (height() - kMark) / 2.0),
               iconPixmap(mark_, kMark, c, devicePixelRatioF()));
  p.setFont(textFont(TextRole::LabelSmall));
  p.setPen(c.darker(115));
  p.drawText(QRectF(kPadding + kMark + kGap, 0, width() - kPadding - kMark - kGap, height()),
             Qt::AlignVCenter | Qt::AlignLeft, text_);
}

}  // namespace orv::ui
