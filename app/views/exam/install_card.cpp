#include "app/views/exam/install_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/views/ui/buttons.h"
#include "app/views/ui/card.h"
#include "app/views/ui/icons.h"
#include "app/views/ui/plain_label.h"
#include "app/views/ui/spinner.h"
#include "app/views/ui/theme.h"

namespace orv::exam {

InstallCard::InstallCard(QWidget* parent, const QString& explanation) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->addStretch(1);
  auto* card = new ui::Card;
  card->setMaximumWidth(kMaxWidth);
  // Centred by stretches, not by alignment: an aligned item gets its size hint, and the
  // wrapped texts' height for their real width is lost.
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(card, 4);
  row->addStretch(1);
  outer->addLayout(row);
  outer->addStretch(1);

  QVBoxLayout* body = card->body();
  body->setSpacing(12);
  auto* icon = new ui::IconLabel(ui::Icon::WarningAmber, 48, ui::color(ui::colors::kCaution));
  body->addWidget(icon, 0, Qt::AlignHCenter);
  auto* title = ui::plainLabel(QStringLiteral("Mesin WebView2 Belum Tersedia"));
  QFont titleFont = title->font();
  titleFont.setBold(true);
  titleFont.setPixelSize(18);
  title->setFont(titleFont);
  title->setAlignment(Qt::AlignCenter);
  body->addWidget(title);
  auto* text = ui::plainLabel(
      !explanation.isEmpty()
          ? explanation
          : QStringLiteral("PC ini belum memiliki komponen WebView2 yang aktif. Tekan tombol di "
                           "bawah untuk memasang otomatis tanpa perlu menutup ujian."));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  body->addWidget(text);
  status_ = ui::plainLabel();
  status_->setWordWrap(true);
  status_->setAlignment(Qt::AlignCenter);
  ui::setTextColor(status_, ui::color(ui::colors::kBlue));
  body->addWidget(status_);
  spinner_ = new ui::Spinner(28, ui::color(ui::colors::kBlue));
  body->addWidget(spinner_, 0, Qt::AlignHCenter);

  // One above the other: side by side the install button's label is cut in the card.
  buttons_ = new QWidget;
  auto* buttonRow = new QVBoxLayout(buttons_);
  buttonRow->setContentsMargins(0, 0, 0, 0);
  install_ = new ui::FilledButton(QStringLiteral("Pasang WebView2 Otomatis"), ui::Icon::Download,
                                  ui::color(ui::colors::kBlue));
  report_ = new ui::OutlinedButton(QStringLiteral("Lapor Kendala"), ui::Icon::ReportProblem);
  buttonRow->addWidget(install_);
  buttonRow->addWidget(report_);
  body->addWidget(buttons_, 0, Qt::AlignHCenter);

  connect(install_, &QAbstractButton::clicked, this, &InstallCard::installRequested);
  connect(report_, &QAbstractButton::clicked, this, &InstallCard::reportRequested);
  setState(false, QString());
}

void InstallCard::setState(bool installing, const QString& status) {
  status_->setText(ui::keepFiguresTogether(status));
  status_->setVisible(!status.isEmpty());
  spinner_->setVisible(installing);
  buttons_->setVisible(!installing);
}

bool InstallCard::isSpinning() const { return !spinner_->isHidden(); }

}  // namespace orv::exam
