#include "app/views/entry/status_panel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/views/entry/entry_icons.h"
#include "app/views/entry/environment_dialogs.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/status_mark.h"
#include "app/views/ui/theme.h"

namespace orv::entry {

using namespace ui;

namespace {
constexpr int kCircle = 44;
constexpr int kLabelGap = 7;
constexpr int kMarkSize = 16;

QFont labelFont() { return textFont(11, QFont::Medium); }
}  // namespace

PermissionChip::PermissionChip(Icon icon, const QString& label, const QString& mark,
                               QWidget* parent)
    : QAbstractButton(parent), icon_(icon), mark_(mark) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setAccessibleName(label + QLatin1Char(' ') + mark);
  setToolTip(label);
  setProperty("elidesText", true);  // the label is shortened with an ellipsis when too long
}

void PermissionChip::setMark(const QString& mark) {
  if (mark == mark_) return;
  mark_ = mark;
  setAccessibleName(text() + QLatin1Char(' ') + mark);
  update();
}

QSize PermissionChip::sizeHint() const {
  const QFontMetrics fm(labelFont());
  return {qMax(kCircle + 12, fm.horizontalAdvance(text()) + 4),
          kCircle + 6 + kLabelGap + fm.height()};
}

QSize PermissionChip::minimumSizeHint() const { return {kCircle + 8, sizeHint().height()}; }

void PermissionChip::keyPressEvent(QKeyEvent* event) {
  if (!pressOnEnter(*this, *event)) QAbstractButton::keyPressEvent(event);
}

void PermissionChip::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void PermissionChip::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void PermissionChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF circle((width() - kCircle) / 2.0, 4, kCircle, kCircle);
  QColor field = ui::color(ui::colors::kChipField);
  if (isDown())
    field = field.darker(108);
  else if (hovered_)
    field = field.darker(104);
  p.setPen(hasFocus() ? QPen(color(colors::kPrimary), 2) : QPen(Qt::NoPen));
  p.setBrush(field);
  p.drawEllipse(circle);
  const int glyph = 22;
  p.drawPixmap(QPointF(circle.center().x() - glyph / 2.0, circle.center().y() - glyph / 2.0),
               iconPixmap(icon_, glyph, color(colors::kNavy), devicePixelRatioF()));

  // The mark sits on a small white disc at the circle's upper right.
  const QRectF disc(circle.right() - kMarkSize + 4, circle.top() - 3, kMarkSize + 2, kMarkSize + 2);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(disc);
  p.setFont(textFont(12, QFont::Normal));
  p.setPen(color(colors::kOnSurface));
  paintMark(p, disc, mark_, kMarkSize, devicePixelRatioF());

  const QFont font = labelFont();
  p.setFont(font);
  p.setPen(color(colors::kOnSurfaceVariant));
  const QFontMetrics fm(font);
  const QRectF labelRect(0, circle.bottom() + kLabelGap, width(), fm.height() + 2);
  p.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop,
             fm.elidedText(text(), Qt::ElideRight, width()));
}

PermissionChip* _buildPermissionChipItem(Icon icon, const QString& label,
                                         std::function<void()> onTap, const QString& mark) {
  auto* chip = new PermissionChip(icon, label, mark);
  if (onTap) QObject::connect(chip, &QAbstractButton::clicked, chip, std::move(onTap));
  return chip;
}

StatusPanel::StatusPanel(PanelActions actions, QWidget* parent)
    : Card(QStringLiteral("Status Keamanan PC / Laptop"),
           QStringLiteral("Sistem proteksi desktop aktif otomatis saat ujian:"), parent) {
  setObjectName(QStringLiteral("statusPanel"));
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 2, 0, 0);
  row->setSpacing(0);
  chips_ = {
      _buildPermissionChipItem(glyph::Fullscreen, QStringLiteral("Layar Kiosk"), actions.kiosk,
                               kMarkOk),
      _buildPermissionChipItem(Icon::Keyboard, QStringLiteral("Anti Alt+Tab"), actions.keyboard,
                               kMarkOk),
      _buildPermissionChipItem(Icon::Security, QStringLiteral("Task Manager"), actions.taskManager,
                               kMarkOk),
      _buildPermissionChipItem(Icon::DesktopWindows, QStringLiteral("Layar Tunggal"),
                               actions.display, kMarkOk),
      _buildPermissionChipItem(glyph::WebAsset, QStringLiteral("Edge Engine"), actions.edge,
                               kMarkWarning),
      _buildPermissionChipItem(Icon::AccountCircle, QStringLiteral("Akun Google"), actions.google,
                               kMarkNone),
      // Until the monitor has answered: not known yet.
      _buildPermissionChipItem(glyph::DeveloperBoard, QStringLiteral("Mesin Virtual"),
                               actions.virtualMachine, kMarkNone),
  };
  for (PermissionChip* c : chips_) {
    c->setParent(this);
    row->addWidget(c, 1);  // equal shares of the row
  }
  body()->addLayout(row);
}

void StatusPanel::setState(const PanelState& state) {
  chips_[3]->setMark(state.singleDisplay ? kMarkOk : kMarkFailed);
  chips_[4]->setMark(state.webEnvironmentReady ? kMarkOk : kMarkWarning);
  chips_[5]->setMark(state.googleSignedIn ? kMarkOk : kMarkNone);
}

void StatusPanel::setVirtualMachineMark(const QString& mark) { chips_[6]->setMark(mark); }

PermissionChip* StatusPanel::chip(const QString& label) const {
  for (PermissionChip* c : chips_) {
    if (c->label() == label) return c;
  }
  return nullptr;
}

}  // namespace orv::entry
