// The scrolling page of the entry screen. It paints nothing itself; its first paint tells
// the screen that its first frame is being drawn.
#pragma once

#include <QWidget>

namespace orv::entry {

class FramePage : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 signals:
  void firstFrame();

 protected:
  void paintEvent(QPaintEvent*) override {
    if (painted_) return;
    painted_ = true;
    emit firstFrame();
  }

 private:
  bool painted_ = false;
};

}  // namespace orv::entry
