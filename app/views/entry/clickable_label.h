// A label that reports a left click, for texts that act like links (the footer).
#pragma once

#include <QLabel>
#include <QMouseEvent>

namespace orv::entry {

class ClickableLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ClickableLabel(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
  }

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      event->accept();
      emit clicked();
      return;
    }
    QLabel::mouseReleaseEvent(event);
  }
};

}  // namespace orv::entry
