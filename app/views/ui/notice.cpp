#include "app/views/ui/notice.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

#include "app/views/ui/theme.h"

namespace orv::ui {

namespace {
constexpr int kPadH = 18;
constexpr int kPadV = 14;
constexpr int kIcon = 20;
constexpr int kGap = 12;
constexpr int kFadeInMs = 150;
constexpr int kFadeOutMs = 220;
}  // namespace

QColor noticeColor(NoticeKind kind) {
  switch (kind) {
    case NoticeKind::Info:
      return color(colors::kNavy);
    case NoticeKind::Failure:
      return color(colors::kDarkRed);
    case NoticeKind::Success:
      return color(colors::kGreen);
  }
  return color(colors::kNavy);
}

Notice::Notice(const QString& text, QColor background, std::optional<Icon> icon, QWidget* parent)
    : QWidget(parent),
      text_(text),
      background_(std::move(background)),
      icon_(icon),
      opacity_(new QGraphicsOpacityEffect(this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setFont(textFont(TextRole::Body));
  opacity_->setOpacity(0.0);
  setGraphicsEffect(opacity_);
  setAccessibleName(text);
}

QRect Notice::textRect(int width) const {
  const int left = kPadH + (icon_ ? kIcon + kGap : 0);
  return QRect(left, kPadV, qMax(40, width - left - kPadH), 10000);
}

int Notice::heightForWidth(int width) const {
  const QFontMetrics fm(font());
  const QRect r = fm.boundingRect(textRect(width), Qt::TextWordWrap, text_);
  return qMax(48, r.height() + 2 * kPadV);
}

QSize Notice::sizeHint() const {
  const QFontMetrics fm(font());
  const int w = kPadH * 2 + (icon_ ? kIcon + kGap : 0) + fm.horizontalAdvance(text_) + 2;
  return {w, heightForWidth(w)};
}

void Notice::start(std::chrono::milliseconds duration) {
  show();
  fade_ = new QPropertyAnimation(opacity_, "opacity", this);
  fade_->setDuration(kFadeInMs);
  fade_->setStartValue(0.0);
  fade_->setEndValue(1.0);
  fade_->start();
  QTimer::singleShot(duration, this, &Notice::fadeOut);
}

void Notice::fadeOut() {
  if (ending_) return;
  ending_ = true;
  if (fade_) fade_->stop();
  fade_ = new QPropertyAnimation(opacity_, "opacity", this);
  fade_->setDuration(kFadeOutMs);
  fade_->setStartValue(opacity_->opacity());
  fade_->setEndValue(0.0);
  connect(fade_, &QPropertyAnimation::finished, this, &Notice::dismiss);
  fade_->start();
}

void Notice::dismiss() {
  ending_ = true;
  hide();
  emit finished();
  deleteLater();
}

void Notice::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(background_);
  p.drawRoundedRect(QRectF(rect()), kRadiusMedium, kRadiusMedium);
  if (icon_) {
    p.drawPixmap(QPointF(kPadH, (height() - kIcon) / 2.0),
                 iconPixmap(*icon_, kIcon, Qt::white, devicePixelRatioF()));
  }
  p.setPen(Qt::white);
  p.setFont(font());
  QRect tr = textRect(width());
  tr.setHeight(height() - 2 * kPadV);
  p.drawText(tr, Qt::TextWordWrap | Qt::AlignVCenter | Qt::AlignLeft, text_);
}

}  // namespace orv::ui
