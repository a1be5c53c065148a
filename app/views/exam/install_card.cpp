#include "app/views/exam/install_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/views/ui/buttons.h"
#include "app/views/ui/card.h"
#include "app/views/ui/icons.h"
#include "app/views/ui/spinner.h"
#include "app/views/ui/theme.h"

namespace orv::exam {

InstallCard::InstallCard(QWidget* parent, const QString& explanation) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->addStretch(1);
  auto* card = new ui::Card;
  card->setMaximumWidth(kMaxWidth);
  // Centred by stretches, not an alignment: an aligned item gets its plain size hint, so a
  // long status text would be cut instead of growing the card.
  auto* centre = new QHBoxLayout;
  centre->addStretch(1);
  centre->addWidget(card, 100);
  centre->addStretch(1);
  outer->addLayout(centre);
  outer->addStretch(1);

  QVBoxLayout* body = card->body();
  body->setSpacing(12);
  auto* icon = new ui::IconLabel(ui::Icon::WarningAmber, 48, ui::color(0xF97316));
  body->addWidget(icon, 0, Qt::AlignHCenter);
  auto* title = new QLabel(QStringLiteral("Mesin WebView2 Belum Tersedia"));
  title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 18px;"));
  title->setAlignment(Qt::AlignCenter);
  body->addWidget(title);
  auto* text =
      new QLabel(!explanation.isEmpty()
                     ? explanation
                     : QStringLiteral("PC ini belum memiliki komponen WebView2 yang aktif. Tekan "
                                      "tombol di bawah untuk memasang otomatis tanpa perlu menutup "
                                      "ujian."));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  body->addWidget(text);
  status_ = new QLabel;
  status_->setWordWrap(true);
  status_->setAlignment(Qt::AlignCenter);
  status_->setStyleSheet(QStringLiteral("color: #1D4ED8;"));
  body->addWidget(status_);
  spinner_ = new ui::Spinner(28, ui::color(ui::colors::kBlue));
  body->addWidget(spinner_, 0, Qt::AlignHCenter);

  buttons_ = new QWidget;
  // One above the other: side by side the install label would be cut in a 480-pixel card.
  auto* row = new QVBoxLayout(buttons_);
  row->setContentsMargins(0, 0, 0, 0);
  install_ = new ui::FilledButton(QStringLiteral("Pasang WebView2 Otomatis"), ui::Icon::Download,
                                  ui::color(ui::colors::kBlue));
  report_ = new ui::OutlinedButton(QStringLiteral("Lapor Kendala"), ui::Icon::ReportProblem);
  row->addWidget(install_);
  row->addWidget(report_);
  body->addWidget(buttons_, 0, Qt::AlignHCenter);

  connect(install_, &QAbstractButton::clicked, this, &InstallCard::installRequested);
  connect(report_, &QAbstractButton::clicked, this, &InstallCard::reportRequested);
  setState(false, QString());
}

void InstallCard::setState(bool installing, const QString& status) {
  status_->setText(status);
  status_->setVisible(!status.isEmpty());
  spinner_->setVisible(installing);
  buttons_->setVisible(!installing);
}

bool InstallCard::isSpinning() const { return !spinner_->isHidden(); }

}  // namespace orv::exam
