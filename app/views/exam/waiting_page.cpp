#include "app/views/exam/waiting_page.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>

#include "app/views/ui/buttons.h"
#include "app/views/ui/icons.h"
#include "app/views/ui/plain_label.h"
#include "app/views/ui/spinner.h"
#include "app/views/ui/theme.h"

namespace orv::exam {

namespace {
constexpr auto kLockOpen = static_cast<ui::Icon>(0xe898);

QLabel* centred(const QString& text, const QString& style) {
  auto* l = ui::plainLabel(text);
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignCenter);
  l->setStyleSheet(style);
  return l;
}
}  // namespace

QString WaitingPage::countdownText(int seconds) {
  return QStringLiteral("Memuat ulang otomatis dalam %1 detik...").arg(seconds);
}

WaitingPage::WaitingPage(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(false);
  auto* outer = new QHBoxLayout(this);
  auto* column = new QWidget;
  column_ = column;
  column->setMaximumWidth(kMaxWidth);
  column->installEventFilter(this);
  outer->addStretch(1);
  outer->addWidget(column, 4);
  outer->addStretch(1);

  auto* col = new QVBoxLayout(column);
  col->setSpacing(12);
  col->addStretch(1);
  auto* icon = new ui::IconLabel(ui::Icon::HourglassTop, 64, ui::color(ui::colors::kCaution));
  icon->setAlignment(Qt::AlignCenter);
  col->addWidget(icon, 0, Qt::AlignHCenter);
  col->addWidget(centred(QStringLiteral("Menunggu Antrean Server / Jaringan"),
                         QStringLiteral("font-weight: bold; font-size: 20px; color: %1;")
                             .arg(ui::color(ui::colors::kOnSurface).name())));
  col->addWidget(
      centred(QStringLiteral(
                  "Server ujian sedang melayani banyak siswa secara bersamaan atau sinyal sedang "
                  "tidak stabil. Harap tenang, halaman akan dimuat ulang secara otomatis."),
              QStringLiteral("color: %1;").arg(ui::color(ui::colors::kOnSurfaceVariant).name())));
  detail_ = centred(
      QString(),
      QStringLiteral("color: %1; font-size: 12px;").arg(ui::color(ui::colors::kOutline).name()));
  col->addWidget(detail_);

  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("countdownBox"));
  box->setStyleSheet(QStringLiteral("#countdownBox { background: %1; border-radius: 10px; }")
                         .arg(ui::color(ui::colors::kBackground).name()));
  auto* boxRow = new QHBoxLayout(box);
  boxRow->setContentsMargins(14, 10, 14, 10);
  boxRow->addStretch(1);
  boxRow->addWidget(new ui::Spinner(18, ui::color(ui::colors::kNavy)));
  countdown_ = ui::plainLabel();
  ui::setTextColor(countdown_, ui::color(ui::colors::kOnSurface));
  boxRow->addWidget(countdown_);
  boxRow->addStretch(1);
  col->addWidget(box);

  buttons_ = new QBoxLayout(QBoxLayout::LeftToRight);
  buttons_->setSpacing(10);
  exit_ = new ui::OutlinedButton(QStringLiteral("Keluar Ujian (Kode)"), kLockOpen);
  reload_ = new ui::FilledButton(QStringLiteral("MUAT ULANG SEKARANG"), ui::Icon::Refresh);
  QFont bold = reload_->font();
  bold.setBold(true);
  reload_->setFont(bold);
  buttons_->addWidget(exit_, 1);
  buttons_->addWidget(reload_, 1);
  col->addLayout(buttons_);
  report_ = new ui::TextButton(QStringLiteral("Buka Debugger & Lapor Kendala ke Server"),
                               ui::Icon::ReportProblem, ui::color(ui::colors::kRed));
  col->addWidget(report_, 0, Qt::AlignHCenter);
  col->addStretch(1);

  connect(exit_, &QAbstractButton::clicked, this, &WaitingPage::exitRequested);
  connect(reload_, &QAbstractButton::clicked, this, &WaitingPage::reloadRequested);
  connect(report_, &QAbstractButton::clicked, this, &WaitingPage::reportRequested);
  setState(std::nullopt, 8);
}

void WaitingPage::setState(const std::optional<QString>& detail, int countdown) {
  detail_->setVisible(detail.has_value());
  detail_->setText(detail.value_or(QString()));
  countdown_->setText(countdownText(countdown));
}

void WaitingPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
}

bool WaitingPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == column_ && event->type() == QEvent::Resize) _arrangeButtons();
  return QWidget::eventFilter(watched, event);
}

void WaitingPage::_arrangeButtons() {
  // The texts keep a readable measure; the column widens for the two buttons side by side
  // when the page has room, and they go one above the other only when it has not.
  const int needed = exit_->sizeHint().width() + reload_->sizeHint().width() + buttons_->spacing();
  const QMargins margins = column_->layout()->contentsMargins();
  const int widest = qMax(kMaxWidth, needed + margins.left() + margins.right());
  if (column_->maximumWidth() != widest) column_->setMaximumWidth(widest);
  const int available = column_->contentsRect().width() - margins.left() - margins.right();
  buttons_->setDirection(available >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

}  // namespace orv::exam
