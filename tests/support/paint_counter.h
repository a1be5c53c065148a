// Counts the paint events of the widgets it is installed on: whether, and how often, a
// widget was drawn.
#pragma once

#include <QEvent>
#include <QObject>

namespace orv::test {

class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace orv::test
