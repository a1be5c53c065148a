#include "app/views/exam/spinner.h"

#include <QPainter>

namespace orv::exam {

Spinner::Spinner(int size, QColor color, QWidget* parent)
    : QWidget(parent), size_(size), color_(std::move(color)) {
  setFixedSize(size, size);
  timer_.setInterval(40);
  connect(&timer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 12) % 360;
    update();
  });
}

void Spinner::showEvent(QShowEvent*) { timer_.start(); }
void Spinner::hideEvent(QHideEvent*) { timer_.stop(); }

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = qMax(2.0, size_ / 9.0);
  QPen pen(color_, w, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  const QRectF r = QRectF(rect()).adjusted(w, w, -w, -w);
  p.drawArc(r, -angle_ * 16, 270 * 16);
}

}  // namespace orv::exam
