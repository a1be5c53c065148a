// A Material circular progress indicator: an arc that turns while the widget is shown.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace orv::ui {

// One frame of the turning arc inside `r`, `frame` counting from 0 at about 60 a second.
void paintSpinnerFrame(QPainter& p, const QRectF& r, const QColor& color, int strokeWidth,
                       int frame);

class Spinner : public QWidget {
  Q_OBJECT
 public:
  Spinner(int diameter, QColor color, int strokeWidth = 3, QWidget* parent = nullptr);

  QSize sizeHint() const override { return {diameter_, diameter_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int diameter_;
  QColor color_;
  int stroke_;
  int frame_ = 0;
  QTimer timer_;
};

}  // namespace orv::ui
