// A small status chip: a coloured mark and a short text on a light tint of the tone.
#pragma once

#include <QWidget>
#include <optional>

#include "app/views/ui/icons.h"

namespace orv::ui {

class StatusChip : public QWidget {
  Q_OBJECT
 public:
  enum class Tone { Ok, Warning, Error, Info, Neutral };

  // `mark` defaults to the tone's own mark (check, warning, cancel, info).
  StatusChip(const QString& text, Tone tone, std::optional<Icon> mark = std::nullopt,
             QWidget* parent = nullptr);

  void setState(const QString& text, Tone tone, std::optional<Icon> mark = std::nullopt);
  QString text() const { return text_; }
  Tone tone() const { return tone_; }
  Icon mark() const { return mark_; }

  static QColor toneColor(Tone tone);
  static Icon toneMark(Tone tone);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  Tone tone_;
  Icon mark_;
};

}  // namespace orv::ui
