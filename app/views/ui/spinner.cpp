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
    frame_ = (frame_ + 1) % 900;
    update();
  });
}

void paintSpinnerFrame(QPainter& p, const QRectF& r, const QColor& color, int strokeWidth,
                       int frame) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen track(QColor(color.red(), color.green(), color.blue(), 40), strokeWidth);
  p.setPen(track);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(r);
  // The arc grows and shrinks between 30 and 270 degrees while it turns.
  const int angle = (frame * 6) % 360;
  const qreal t = (frame % 150) / 150.0;
  const qreal span = 30 + 240 * (0.5 - 0.5 * std::cos(t * 2 * M_PI));
  p.setPen(QPen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(r, int((90 - angle) * 16), int(-span * 16));
  p.restore();
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const qreal inset = stroke_ / 2.0 + 1;
  paintSpinnerFrame(p, QRectF(rect()).adjusted(inset, inset, -inset, -inset), color_, stroke_,
                    frame_);
}

void Spinner::showEvent(QShowEvent*) { timer_.start(); }
void Spinner::hideEvent(QHideEvent*) { timer_.stop(); }

}  // namespace orv::ui
