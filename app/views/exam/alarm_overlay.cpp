#include "app/views/exam/alarm_overlay.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app/core/services/audio_service.h"
#include "app/views/ui/icons.h"
#include "app/views/ui/overlay_stack.h"
#include "app/views/ui/plain_label.h"
#include "app/views/ui/theme.h"

namespace orv {

namespace {
QLabel* spacedLabel(const QString& text, int px, QFont::Weight weight, const QColor& color,
                    qreal spacing) {
  auto* l = ui::plainLabel(text);
  QFont f(QString::fromLatin1(ui::kFontFamily));
  f.setPixelSize(px);
  f.setWeight(weight);
  f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  l->setFont(f);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  ui::setTextColor(l, color);
  return l;
}
}  // namespace

AlarmOverlay::AlarmOverlay(QString headline, QString message, QString alarmText,
                           AudioService& audio, std::chrono::milliseconds tick,
                           std::chrono::milliseconds flash, QWidget* parent)
    : QWidget(parent),
      headline_(std::move(headline)),
      message_(std::move(message)),
      alarmText_(std::move(alarmText)),
      audio_(audio) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(32, 32, 32, 32);
  col->setSpacing(16);
  col->addStretch(1);
  auto* icon = new ui::IconLabel(ui::Icon::Warning, 96, ui::color(ui::colors::kAmber));
  icon->setAlignment(Qt::AlignCenter);
  col->addWidget(icon, 0, Qt::AlignHCenter);
  col->addWidget(spacedLabel(headline_, 24, QFont::ExtraBold, Qt::white, 2.0));
  col->addWidget(spacedLabel(message_, 14, QFont::Bold, ui::color(ui::colors::kAmber), 1.0));

  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("sirenBox"));
  box->setStyleSheet(QStringLiteral(
      "#sirenBox { background: rgba(0,0,0,0.35); border: 1px solid rgba(255,255,255,0.45);"
      " border-radius: 12px; }"));
  auto* boxRow = new QVBoxLayout(box);
  boxRow->setContentsMargins(20, 10, 20, 10);
  sirenLabel_ = spacedLabel(sirenLine(), 15, QFont::Medium, Qt::white, 0.5);
  boxRow->addWidget(sirenLabel_);
  col->addWidget(box, 0, Qt::AlignHCenter);
  col->addStretch(1);

  // Not waited for: the overlay counts its five seconds whatever the player does.
  [](AudioService& a, QString text) -> QCoro::Task<> { co_await a.triggerLoudAlarm(text); }(
                                        audio_, alarmText_);

  flashTimer_.setInterval(flash);
  connect(&flashTimer_, &QTimer::timeout, this, [this] {
    flashPhase_ = !flashPhase_;
    update();
  });
  flashTimer_.start();
  countdown_.setInterval(tick);
  connect(&countdown_, &QTimer::timeout, this, &AlarmOverlay::_onTick);
  countdown_.start();
}

AlarmOverlay::~AlarmOverlay() {
  countdown_.stop();
  flashTimer_.stop();
}

QColor AlarmOverlay::backgroundColor() const {
  return ui::color(flashPhase_ ? ui::colors::kAlarmRed : ui::colors::kNearBlack);
}

QString AlarmOverlay::sirenLine() const {
  return QStringLiteral("Sirine Peringatan: %1 / %2").arg(remaining_).arg(kCycles);
}

void AlarmOverlay::_refresh() {
  if (sirenLabel_) sirenLabel_->setText(sirenLine());
  update();
}

void AlarmOverlay::_onTick() {
  if (remaining_ <= 1) {
    countdown_.stop();
    _finishAlarmCycle();
    return;
  }
  --remaining_;
  _refresh();
}

QCoro::Task<> AlarmOverlay::_finishAlarmCycle() {
  if (finishing_) co_return;
  finishing_ = true;
  countdown_.stop();
  flashTimer_.stop();
  QPointer<AlarmOverlay> self(this);
  AudioService& audio = audio_;
  co_await audio.stopAlarm();
  if (!self) co_return;
  emit finished();
  ui::OverlayStack::close(this, true);
}

void AlarmOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), backgroundColor());
}

void AlarmOverlay::keyPressEvent(QKeyEvent* event) { event->accept(); }

bool AlarmOverlay::event(QEvent* event) {
  // A close request from outside (the window's back or close action) is refused.
  if (event->type() == QEvent::Close) {
    event->ignore();
    return true;
  }
  return QWidget::event(event);
}

}  // namespace orv
