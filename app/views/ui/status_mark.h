// The status marks the screens show ("✅" "⚠️" "⚪" "❌"). They stay these characters in
// texts and accessible names, but are drawn from the embedded icon font in their colours: emoji
// fonts differ between PCs or are missing, and a missing one turns a mark unreadable.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/views/ui/icons.h"

class QLabel;
class QPainter;

namespace orv::ui {

struct MarkGlyph {
  Icon icon;
  QColor color;
};

// The glyph of a mark; nothing for any other text.
std::optional<MarkGlyph> markGlyph(const QString& mark);

// Draws `mark` centred in `box`, `size` pixels high; other text is drawn as it is.
void paintMark(QPainter& painter, const QRectF& box, const QString& mark, int size, qreal dpr);

// A line of text that may end in a mark: the text as a plain-text label, the mark as its
// glyph right after it. text() is the whole line, mark included.
class MarkedLabel : public QWidget {
  Q_OBJECT
 public:
  explicit MarkedLabel(const QString& text = {}, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return text_; }
  QLabel* label() const { return label_; }
  // The label's font and colour; the glyph follows the font's size.
  void setTextStyle(const QFont& font, const QColor& color);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void fitToWidth();
  QString text_;
  QLabel* label_;
  IconLabel* glyph_;
};

// Splits a trailing mark (and the blank before it) off `text`.
std::pair<QString, QString> splitTrailingMark(const QString& text);

}  // namespace orv::ui
