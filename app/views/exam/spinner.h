// A small indeterminate progress ring.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace orv::exam {

class Spinner : public QWidget {
  Q_OBJECT
 public:
  explicit Spinner(int size, QColor color, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int size_;
  QColor color_;
  int angle_ = 0;
  QTimer timer_;
};

}  // namespace orv::exam
