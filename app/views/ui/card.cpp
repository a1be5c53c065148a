#include "app/views/ui/card.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/views/ui/plain_label.h"
#include "app/views/ui/theme.h"

namespace orv::ui {

namespace {
constexpr int kCardShadow = 8;
}

void paintElevatedSurface(QPainter& p, const QRectF& surface, qreal radius, const QColor& fill,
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

Card::Card(QWidget* parent) : QFrame(parent), surface_(color(colors::kSurface)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(kCardShadow + 20, kCardShadow + 18, kCardShadow + 20, kCardShadow + 20);
  outer->setSpacing(12);
  body_ = outer;
}

Card::Card(const QString& title, const QString& subtitle, QWidget* parent) : Card(parent) {
  title_ = ui::plainLabel(title, this);
  title_->setFont(textFont(TextRole::TitleSmall));
  title_->setStyleSheet(QStringLiteral("color: %1;").arg(color(colors::kNavy).name()));
  title_->setWordWrap(true);
  body_->addWidget(title_);
  if (!subtitle.isEmpty()) {
    subtitle_ = ui::plainLabel(subtitle, this);
    subtitle_->setFont(textFont(TextRole::BodySmall));
    subtitle_->setStyleSheet(QStringLiteral("color: %1;").arg(color(colors::kBlueGrey).name()));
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
