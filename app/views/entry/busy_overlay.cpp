#include "app/views/entry/busy_overlay.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <optional>

#include "app/views/ui/card.h"
#include "app/views/ui/plain_label.h"
#include "app/views/ui/spinner.h"
#include "app/views/ui/theme.h"

namespace orv::entry {

using namespace ui;

BusyOverlay::BusyOverlay(const QString& serverHost, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("busyOverlay"));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_NoSystemBackground);

  auto* outer = new QVBoxLayout(this);
  outer->addStretch(1);
  auto* card = new Card(this);
  card_ = card;
  card->setFixedWidth(320);
  card->body()->setContentsMargins(30, 30, 30, 28);
  card->body()->setSpacing(14);
  card->body()->addWidget(new ui::Spinner(44, color(colors::kNavy), 4, card), 0, Qt::AlignHCenter);
  text_ = ui::plainLabel({}, card);
  text_->setObjectName(QStringLiteral("busyText"));
  text_->setAlignment(Qt::AlignHCenter);
  text_->setWordWrap(true);
  text_->setFont(textFont(15, QFont::Medium));
  ui::setTextColor(text_, color(colors::kNavy));
  card->body()->addWidget(text_);
  host_ = ui::plainLabel(serverHost, card);
  host_->setAlignment(Qt::AlignHCenter);
  host_->setFont(textFont(12, QFont::Normal, 0.3));
  ui::setTextColor(host_, color(colors::kBlueGrey));
  card->body()->addWidget(host_);
  outer->addWidget(card, 0, Qt::AlignHCenter);
  outer->addStretch(1);
  setText(std::nullopt);
}

void BusyOverlay::setText(const std::optional<QString>& text) {
  text_->setText(text.value_or(QStringLiteral("Memproses...")));
}

QString BusyOverlay::text() const { return text_->text(); }
QString BusyOverlay::hostText() const { return host_->text(); }

void BusyOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 150));
}

bool BusyOverlay::event(QEvent* e) {
  switch (e->type()) {
    // Every tap and key ends here while the attempt runs.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      e->accept();
      return true;
    default:
      return QWidget::event(e);
  }
}

}  // namespace orv::entry
