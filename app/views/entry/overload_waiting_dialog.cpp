#include "app/views/entry/overload_waiting_dialog.h"
#include "app/views/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/views/ui/buttons.h"
#include "app/views/ui/plain_label.h"
#include "app/views/ui/spinner.h"

namespace orv::entry {

using namespace ui;

OverloadWaitingDialog::OverloadWaitingDialog(const QString& message, std::chrono::milliseconds tick,
                                             QWidget* parent)
    : DialogFrame(parent) {
  setTitle(QStringLiteral("Antrean Server Ujian"), Icon::HourglassTop,
           ui::color(ui::colors::kAmber));
  addMessage(message);

  auto* box = new QFrame(this);
  box->setObjectName(QStringLiteral("countdownBox"));
  box->setStyleSheet(QStringLiteral("#countdownBox { background: %1; border: 1px solid %2; "
                                    "border-radius: 12px; }")
                         .arg(tint(ui::color(ui::colors::kAmber), 0.10).name(),
                              tint(ui::color(ui::colors::kAmber), 0.35).name()));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(12);
  row->addWidget(new ui::Spinner(18, ui::color(ui::colors::kAmberText), 2, box), 0,
                 Qt::AlignVCenter);
  countdown_ = ui::plainLabel({}, box);
  countdown_->setFont(textFont(14, QFont::Medium));
  ui::setTextColor(countdown_, ui::color(ui::colors::kAmberTextStrong));
  row->addWidget(countdown_, 1);
  content()->addWidget(box);

  cancel_ = addButton(new TextButton(QStringLiteral("Batal")), std::nullopt);
  connectNow_ = addButton(new FilledButton(QStringLiteral("Hubungkan Sekarang"), Icon::Refresh),
                          std::nullopt);
  connect(cancel_, &QAbstractButton::clicked, this, [this] { _finish(QVariant()); });
  connect(connectNow_, &QAbstractButton::clicked, this, [this] { _finish(kRetry); });
  connect(this, &DialogFrame::finished, this, [this] { timer_.stop(); });

  countdown_->setText(countdownText());
  timer_.setInterval(tick);
  connect(&timer_, &QTimer::timeout, this, &OverloadWaitingDialog::_onTick);
  timer_.start();
}

QString OverloadWaitingDialog::countdownText() const {
  return QStringLiteral("Menghubungkan otomatis dalam %1 detik...").arg(remaining_);
}

void OverloadWaitingDialog::_onTick() {
  if (remaining_ > 1) {
    --remaining_;
    countdown_->setText(countdownText());
    emit countdownChanged(remaining_);
    return;
  }
  _finish(kRetry);
}

void OverloadWaitingDialog::_finish(const QVariant& result) {
  timer_.stop();
  done(result);
}

}  // namespace orv::entry
