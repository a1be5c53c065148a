// A Material circular progress indicator: an arc that turns while the widget is shown.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace orv::ui {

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
  int angle_ = 0;
  int phase_ = 0;
  QTimer timer_;
};

}  // namespace orv::ui
