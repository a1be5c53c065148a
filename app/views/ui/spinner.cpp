#include "app/views/ui/spinner.h"

#include <QPainter>
#include <cmath>

namespace orv::ui {

Spinner::Spinner(int diameter, QColor color, int strokeWidth, QWidget* parent)
    : QWidget(parent), diameter_(diameter), color_(std::move(color)), stroke_(strokeWidth) {
  setFixedSize(diameter, diameter);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 6) % 360;
    phase_ = (phase_ + 1) % 150;
    update();
  });
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal inset = stroke_ / 2.0 + 1;
  const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  QPen track(QColor(color_.red(), color_.green(), color_.blue(), 40), stroke_);
  p.setPen(track);
  p.drawEllipse(r);
  // The arc grows and shrinks between 30 and 270 degrees while it turns.
  const qreal t = phase_ / 150.0;
  const qreal span = 30 + 240 * (0.5 - 0.5 * std::cos(t * 2 * M_PI));
  QPen arc(color_, stroke_, Qt::SolidLine, Qt::RoundCap);
  p.setPen(arc);
  p.drawArc(r, int((90 - angle_) * 16), int(-span * 16));
}

void Spinner::showEvent(QShowEvent*) { timer_.start(); }
void Spinner::hideEvent(QHideEvent*) { timer_.stop(); }

}  // namespace orv::ui
