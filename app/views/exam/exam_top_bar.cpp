#include "app/views/exam/exam_top_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

#include "app/core/services/google_account.h"
#include "app/views/exam/exam_webview.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/overlay_stack.h"
#include "app/views/ui/plain_label.h"
#include "app/views/ui/popup_menu.h"
#include "app/views/ui/theme.h"

namespace orv::exam {

namespace {
constexpr auto kBatteryAlert = static_cast<ui::Icon>(0xe19c);    // battery_alert
constexpr auto kBatteryPartial = static_cast<ui::Icon>(0xe1a5);  // battery_std
constexpr auto kAccessTime = static_cast<ui::Icon>(0xe192);      // access_time

// The battery and the clock's box: a faint light tint on the bar.
class StatusChipBox final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 26));
    p.drawRoundedRect(QRectF(rect()), 14, 14);
  }
};

QIcon glyph(ui::Icon icon, const QColor& color) {
  QIcon i;
  i.addPixmap(ui::iconPixmap(icon, 22, color), QIcon::Normal);
  i.addPixmap(ui::iconPixmap(icon, 22, ui::withAlpha(color, 0.3)), QIcon::Disabled);
  return i;
}

QFont batteryFont(QFont base) {
  base.setBold(true);
  return base;
}

QFont clockFont() {
  QFont mono(QStringLiteral("monospace"));
  mono.setStyleHint(QFont::Monospace);
  mono.setBold(true);
  mono.setPixelSize(14);
  return mono;
}

}  // namespace

int adjustedTextZoom(int current, int delta) {
  return std::clamp(current + delta, kMinTextZoom, kMaxTextZoom);
}

QString clockText(const QTime& time) { return time.toString(QStringLiteral("HH:mm")); }

QStringList textSizeMenuTexts(int percent) {
  return {QStringLiteral("Perbesar Teks (+10%) [%1%]").arg(percent),
          QStringLiteral("Perkecil Teks (-10%) [%1%]").arg(percent),
          QStringLiteral("Reset Ukuran Normal (100%)")};
}

BatteryLook batteryLook(int level) {
  const QColor c = ui::color(level <= 20 ? ui::colors::kOnDarkRed : ui::colors::kOnDarkAmber);
  if (level <= 20) return {kBatteryAlert, c};
  if (level < 95) return {kBatteryPartial, c};
  return {ui::Icon::BatteryFull, c};
}

void ExamTopBar::warmUpFonts() {
  QImage scratch(160, 24, QImage::Format_ARGB32_Premultiplied);
  scratch.fill(Qt::transparent);
  QPainter p(&scratch);
  const QString sample = QStringLiteral("0123456789:%");
  for (const QFont& font : {clockFont(), batteryFont(QApplication::font())}) {
    p.setFont(font);
    p.drawText(QPointF(0, 18), sample);
  }
}

ExamTopBar::ExamTopBar(ExamWebView& screen, QWidget* parent) : QWidget(parent), screen_(screen) {
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(2);

  back_ = toolButton(ui::Icon::ArrowBack, QStringLiteral("Kembali ke halaman sebelumnya"));
  connect(back_, &QToolButton::clicked, this,
          [this] { screen_._start(screen_._goBackInWebView()); });
  reload_ = toolButton(ui::Icon::Refresh, QStringLiteral("Muat Ulang Halaman"));
  connect(reload_, &QToolButton::clicked, this, [this] { screen_._reloadFromTopBar(); });

  textSize_ = toolButton(ui::Icon::TextFields, QStringLiteral("Ukuran Teks"));
  connect(textSize_, &QToolButton::clicked, this, [this] { screen_._start(openTextSizeMenu()); });

  google_ = toolButton(ui::Icon::AccountCircle, QStringLiteral("Menu Akun Google"));
  connect(google_, &QToolButton::clicked, this, [this] { screen_._start(openGoogleMenu()); });

  row->addWidget(back_);
  row->addWidget(reload_);
  row->addWidget(textSize_);
  row->addWidget(google_);
  row->addStretch(1);

  auto* chip = new StatusChipBox;
  chip->setObjectName(QStringLiteral("statusChip"));
  chip->setFixedHeight(kChipHeight);
  auto* chipRow = new QHBoxLayout(chip);
  chipRow->setContentsMargins(12, 0, 12, 0);
  chipRow->setSpacing(6);
  batteryIcon_ = new ui::IconLabel(ui::Icon::BatteryFull, 18, ui::color(ui::colors::kOnDarkAmber));
  batteryText_ = ui::plainLabel();
  batteryText_->setFont(batteryFont(batteryText_->font()));
  auto* dot = ui::plainLabel(QStringLiteral("\u2022"));
  ui::setTextColor(dot, Qt::white);
  auto* clockIcon = new ui::IconLabel(kAccessTime, 16, Qt::white);
  clock_ = ui::plainLabel();
  clock_->setFont(clockFont());
  ui::setTextColor(clock_, Qt::white);
  chipRow->addWidget(batteryIcon_);
  chipRow->addWidget(batteryText_);
  chipRow->addWidget(dot);
  chipRow->addWidget(clockIcon);
  chipRow->addWidget(clock_);
  row->addWidget(chip, 0, Qt::AlignVCenter);
  row->addStretch(1);

  // The whole red box is the button; it sits centred in the bar like the chip.
  auto* exitButton =
      new ui::BarButton({QColor(239, 68, 68, 46), QColor(239, 68, 68, 71), QColor(239, 68, 68, 115),
                         10, ui::color(ui::colors::kRedPale)});
  exitLabelled_ = exitButton;
  exitButton->setObjectName(QStringLiteral("exitBox"));
  exitButton->setIcon(glyph(ui::Icon::Logout, ui::color(ui::colors::kOnDarkRed)));
  exitButton->setIconSize(QSize(18, 18));
  exitButton->setText(QStringLiteral("Keluar"));
  exitButton->setToolTip(QStringLiteral("Keluar Ujian"));
  exitButton->setAccessibleName(QStringLiteral("Keluar Ujian"));
  exitButton->setCursor(Qt::PointingHandCursor);
  exitButton->setFocusPolicy(Qt::TabFocus);
  exitButton->setFixedHeight(kChipHeight);
  connect(exitButton, &QToolButton::clicked, this,
          [this] { screen_._start(screen_._openProctorMenu()); });
  exitIcon_ = toolButton(ui::Icon::Logout, QStringLiteral("Keluar Ujian"));
  exitIcon_->setIcon(glyph(ui::Icon::Logout, ui::color(ui::colors::kOnDarkRed)));
  connect(exitIcon_, &QToolButton::clicked, this,
          [this] { screen_._start(screen_._openProctorMenu()); });
  row->addWidget(exitLabelled_, 0, Qt::AlignVCenter);
  row->addWidget(exitIcon_);

  connect(&screen_, &ExamWebView::stateChanged, this, &ExamTopBar::refresh);
  if (auto* g = screen_.googleAccount())
    connect(g, &GoogleAccount::statusChanged, this, &ExamTopBar::refresh);
  refresh();
}

QToolButton* ExamTopBar::toolButton(ui::Icon icon, const QString& tip) {
  return ui::makeBarIconButton(glyph(icon, Qt::white), tip);
}

void ExamTopBar::refresh() {
  back_->setEnabled(screen_.canGoBack());
  const BatteryLook look = batteryLook(screen_.batteryLevel());
  batteryIcon_->setIcon(look.icon);
  batteryIcon_->setColor(look.color);
  batteryText_->setText(QString::number(screen_.batteryLevel()) + '%');
  ui::setTextColor(batteryText_, look.color);
  clock_->setText(screen_.currentTime());
  const bool signedIn = screen_.googleAccount() && screen_.googleAccount()->status().signedIn;
  google_->setIcon(
      glyph(ui::Icon::AccountCircle, signedIn ? ui::color(ui::colors::kOnDarkGreen) : Qt::white));
  const bool wide = width() >= kLabelledExitMinWidth;
  exitLabelled_->setVisible(wide);
  exitIcon_->setVisible(!wide);
}

QCoro::Task<QVariant> ExamTopBar::showMenu(ui::PopupMenu* menu, QWidget* anchor) {
  ui::OverlayStack* stack = ui::OverlayStack::of(this);
  if (!stack) {
    delete menu;
    co_return QVariant();
  }
  const QRect at(anchor->mapTo(stack, QPoint(0, 0)), anchor->size());
  const QVariant chosen = co_await stack->showMenu(menu, at);
  co_return chosen;
}

ui::PopupMenu* ExamTopBar::buildTextSizeMenu() const {
  auto* menu = new ui::PopupMenu;
  const QStringList texts = textSizeMenuTexts(screen_.textZoom());
  const QColor navy = ui::color(ui::colors::kNavy);
  menu->addItem(ui::Icon::TextIncrease, navy, texts[0], 10);
  menu->addItem(ui::Icon::TextDecrease, navy, texts[1], -10);
  menu->addItem(ui::Icon::TextFields, navy, texts[2], 0);
  return menu;
}

QCoro::Task<> ExamTopBar::openTextSizeMenu() {
  QPointer<ExamTopBar> self(this);
  const QVariant chosen = co_await showMenu(buildTextSizeMenu(), textSize_);
  if (!self || !chosen.isValid()) co_return;
  if (const int delta = chosen.toInt(); delta != 0)
    screen_._adjustTextZoom(delta);
  else
    screen_._setTextZoom();
}

ui::PopupMenu* ExamTopBar::buildGoogleMenu() const {
  auto* menu = new ui::PopupMenu;
  const GoogleAccountStatus status =
      screen_.googleAccount() ? screen_.googleAccount()->status() : GoogleAccountStatus{};
  if (status.signedIn)
    menu->addHeader(QStringLiteral("Google: ") + (status.email && !status.email->isEmpty()
                                                      ? *status.email
                                                      : QStringLiteral("Terhubung")),
                    QColor(0x05, 0x96, 0x69), true);
  else
    menu->addHeader(QStringLiteral("Google: Belum Login"), QColor(0x64, 0x74, 0x8B), false);
  menu->addSeparator();
  menu->addItem(ui::Icon::Login, ui::color(ui::colors::kNavy),
                QStringLiteral("Login / Verifikasi Akun Google"), QStringLiteral("login"));
  menu->addItem(ui::Icon::Logout, ui::color(ui::colors::kRed),
                QStringLiteral("Ganti Akun / Logout Google"), QStringLiteral("switch"));
  return menu;
}

QCoro::Task<> ExamTopBar::openGoogleMenu() {
  QPointer<ExamTopBar> self(this);
  const QVariant chosen = co_await showMenu(buildGoogleMenu(), google_);
  if (!self || !chosen.isValid()) co_return;
  if (chosen.toString() == QLatin1String("login"))
    screen_._start(screen_._openGoogleLoginFromExam());
  else
    screen_._start(screen_._confirmSwitchGoogleInExam());
}

void ExamTopBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ui::color(ui::colors::kNavy));
}

void ExamTopBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  refresh();
}

}  // namespace orv::exam
