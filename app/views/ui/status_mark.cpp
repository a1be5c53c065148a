#include "app/views/ui/status_mark.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "app/views/ui/plain_label.h"
#include "app/views/ui/theme.h"

namespace orv::ui {

namespace {

struct KnownMark {
  const char16_t* text;
  Icon icon;
  QRgb rgb;
};

// "⚠" may come with or without the emoji variation selector.
constexpr KnownMark kMarks[] = {
    {u"\u2705", Icon::CheckCircle, 0x16A34A}, {u"\u26A0\uFE0F", Icon::Warning, 0xF59E0B},
    {u"\u26A0", Icon::Warning, 0xF59E0B},     {u"\u26AA", Icon::RadioButtonUnchecked, 0x94A3B8},
    {u"\u274C", Icon::Cancel, 0xDC2626},
};

}  // namespace

std::optional<MarkGlyph> markGlyph(const QString& mark) {
  for (const KnownMark& m : kMarks)
    if (mark == QString::fromUtf16(m.text)) return MarkGlyph{m.icon, QColor(m.rgb)};
  return std::nullopt;
}

void paintMark(QPainter& painter, const QRectF& box, const QString& mark, int size, qreal dpr) {
  if (const auto glyph = markGlyph(mark)) {
    const QPointF topLeft(box.center().x() - size / 2.0, box.center().y() - size / 2.0);
    painter.drawPixmap(topLeft, iconPixmap(glyph->icon, size, glyph->color, dpr));
    return;
  }
  painter.drawText(box, Qt::AlignCenter, mark);
}

std::pair<QString, QString> splitTrailingMark(const QString& text) {
  for (const KnownMark& m : kMarks) {
    const QString mark = QString::fromUtf16(m.text);
    if (text.endsWith(mark)) {
      QString rest = text.left(text.size() - mark.size());
      while (rest.endsWith(' ')) rest.chop(1);
      return {rest, mark};
    }
  }
  return {text, QString()};
}

MarkedLabel::MarkedLabel(const QString& text, QWidget* parent)
    : QWidget(parent),
      label_(plainLabel()),
      glyph_(new IconLabel(Icon::CheckCircle, 18, QColor(Qt::black))) {
  label_->setWordWrap(true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(label_, 0, Qt::AlignVCenter);
  row->addWidget(glyph_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  setText(text);
}

void MarkedLabel::setText(const QString& text) {
  text_ = text;
  setAccessibleName(text);
  refresh();
}

void MarkedLabel::setTextStyle(const QFont& font, const QColor& color) {
  label_->setFont(font);
  ui::setTextColor(label_, color);
  refresh();
}

void MarkedLabel::refresh() {
  const auto [rest, mark] = splitTrailingMark(text_);
  label_->setText(rest);
  const auto glyph = markGlyph(mark);
  glyph_->setVisible(glyph.has_value());
  if (!glyph) {
    fitToWidth();
    return;
  }
  glyph_->setIcon(glyph->icon);
  glyph_->setColor(glyph->color);
  glyph_->setPixelSize(qMax(14, QFontMetrics(label_->font()).height()));
  glyph_->setAccessibleName(mark);
  fitToWidth();
}

void MarkedLabel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitToWidth();
}

void MarkedLabel::fitToWidth() {
  // One line with the mark right after the text while it fits; wrapped over the whole
  // width otherwise (a wrapped label left to its size hint breaks lines that would fit).
  const int glyphRoom = glyph_->isVisibleTo(this) ? glyph_->width() + layout()->spacing() : 0;
  const int textWidth = QFontMetrics(label_->font()).horizontalAdvance(label_->text());
  const bool oneLine = width() > 0 && textWidth + glyphRoom <= width();
  label_->setWordWrap(!oneLine);
  static_cast<QHBoxLayout*>(layout())->setStretchFactor(label_, oneLine ? 0 : 1);
}

}  // namespace orv::ui
