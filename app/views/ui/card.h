// A white rounded surface with a hairline border and a soft shadow, optionally with a title
// and subtitle; screens put their content into body().
#pragma once

#include <QFrame>

class QLabel;
class QPainter;
class QVBoxLayout;

namespace orv::ui {

class Card : public QFrame {
  Q_OBJECT
 public:
  explicit Card(QWidget* parent = nullptr);
  Card(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

  QVBoxLayout* body() const { return body_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* subtitleLabel() const { return subtitle_; }
  void setSurfaceColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* body_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QColor surface_;
};

// Paints the shadow and rounded surface the card and dialog share; `shadow` is the blur
// reach in pixels that the widget keeps free around `surface`.
void paintElevatedSurface(QPainter& p, const QRectF& surface, qreal radius, const QColor& fill,
                          int shadow, bool border);

}  // namespace orv::ui
