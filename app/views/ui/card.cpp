#include "app/views/ui/card.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QVBoxLayout>
#include <cmath>

#include "app/views/ui/plain_label.h"
#include "app/views/ui/theme.h"

namespace orv::ui {

namespace {

constexpr int kCardShadow = 8;

void drawElevatedSurface(QPainter& p, const QRectF& surface, qreal radius, const QColor& fill,
                         int shadow, bool border) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // A cheap soft shadow: stacked translucent outlines, a little lower than the surface,
  // fading out towards the edge.
  for (int i = shadow; i > 0; --i) {
    const qreal fall = 1.0 - qreal(i) / (shadow + 1);
    p.setBrush(QColor(15, 30, 54, qRound(255 * 0.018 * fall * fall)));
    p.drawRoundedRect(surface.adjusted(-i, -i + shadow / 2.5, i, i + shadow / 2.5), radius + i,
                      radius + i);
  }
  p.setBrush(fill);
  if (border) p.setPen(QPen(withAlpha(colors::kOutlineVariant, 0.55), 1));
  p.drawRoundedRect(surface, radius, radius);
  p.restore();
}

}  // namespace

void paintElevatedSurface(QPainter& p, const QRectF& surface, qreal radius, const QColor& fill,
                          int shadow, bool border) {
  // Each outline of the shadow is a full antialiased fill of the surface's size, and a screen
  // repaints its cards whenever anything above them changes: they are drawn once per size
  // into a pixmap. Anything but a plain offset (a scaled picture) is drawn directly.
  const QPaintDevice* device = p.device();
  if (!device || p.transform().type() > QTransform::TxTranslate) {
    drawElevatedSurface(p, surface, radius, fill, shadow, border);
    return;
  }
  const qreal dpr = device->devicePixelRatioF();
  const qreal fall = shadow / 2.5;
  // One pixel more on every side for the antialiased edges.
  const QRectF bounds =
      surface.adjusted(-shadow - 1, -shadow + fall - 1, shadow + 1, shadow + fall + 1);
  const QPointF origin(std::floor(bounds.left()), std::floor(bounds.top()));
  const QRectF local = surface.translated(-origin);
  const QString key = QStringLiteral("orv-surface:%1,%2,%3,%4:%5:%6:%7:%8:%9")
                          .arg(local.x())
                          .arg(local.y())
                          .arg(local.width())
                          .arg(local.height())
                          .arg(radius)
                          .arg(fill.rgba())
                          .arg(shadow)
                          .arg(border)
                          .arg(dpr);
  QPixmap pixmap;
  if (!QPixmapCache::find(key, &pixmap)) {
    const QSizeF size(std::ceil(bounds.right() - origin.x()),
                      std::ceil(bounds.bottom() - origin.y()));
    pixmap = QPixmap((size * dpr).toSize());
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter q(&pixmap);
    drawElevatedSurface(q, local, radius, fill, shadow, border);
    q.end();
    QPixmapCache::insert(key, pixmap);
  }
  p.drawPixmap(origin, pixmap);
}

Card::Card(QWidget* parent) : QFrame(parent), surface_(color(colors::kSurface)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(kCardShadow + 20, kCardShadow + 18, kCardShadow + 20, kCardShadow + 20);
  outer->setSpacing(12);
  body_ = outer;
}

Card::Card(const QString& title, const QString& subtitle, QWidget* parent) : Card(parent) {
  title_ = ui::plainLabel(title, this);
  title_->setFont(textFont(TextRole::TitleSmall));
  ui::setTextColor(title_, color(colors::kNavy));
  title_->setWordWrap(true);
  body_->addWidget(title_);
  if (!subtitle.isEmpty()) {
    subtitle_ = ui::plainLabel(subtitle, this);
    subtitle_->setFont(textFont(TextRole::BodySmall));
    ui::setTextColor(subtitle_, color(colors::kBlueGrey));
    subtitle_->setWordWrap(true);
    body_->addWidget(subtitle_);
    body_->addSpacing(4);
  }
}

void Card::setSurfaceColor(const QColor& c) {
  surface_ = c;
  update();
}

void Card::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF r =
      QRectF(rect()).adjusted(kCardShadow, kCardShadow - 2, -kCardShadow, -kCardShadow - 2);
  paintElevatedSurface(p, r, kRadiusLarge + 4, surface_, kCardShadow, true);
}

}  // namespace orv::ui
