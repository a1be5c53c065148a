#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/core/app_config.h"
#include "app/core/platform/clock.h"
#include "app/views/entry/busy_overlay.h"
#include "app/views/entry/clickable_label.h"
#include "app/views/entry/entry_icons.h"
#include "app/views/entry/entry_view.h"
#include "app/views/entry/environment_dialogs.h"
#include "app/views/entry/frame_page.h"
#include "app/views/entry/status_panel.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/plain_label.h"
#include "app/views/ui/theme.h"

// The entry screen's widgets: header, security status, the ways into an exam, the pills and
// the footer.

namespace orv {

using namespace ui;

namespace {

constexpr int kColumnWidth = 520;

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& c, QWidget* parent) {
  auto* label = ui::plainLabel(text, parent);
  label->setFont(font);
  ui::setTextColor(label, c);
  return label;
}

}  // namespace

void EntryView::_buildLayout() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls; they scroll into view
  outer->addWidget(scroll);

  auto* page = new entry::FramePage(scroll);
  connect(page, &entry::FramePage::firstFrame, this, &EntryView::_onFirstFrame,
          Qt::QueuedConnection);  // runs once that frame is on screen
  auto* pageLayout = new QHBoxLayout(page);
  pageLayout->setContentsMargins(20, 28, 20, 24);
  auto* column = new QWidget(page);
  column->setMaximumWidth(kColumnWidth);
  pageLayout->addStretch(1);
  pageLayout->addWidget(column, 100);
  pageLayout->addStretch(1);
  scroll->setWidget(page);
  styleScrollArea(scroll);

  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addStretch(1);

  // 1. Header.
  // The card paints its surface inside a shadow margin; the rest lines up with the surface.
  constexpr int kInset = 6;
  auto* header = new QHBoxLayout();
  header->setContentsMargins(kInset, 0, kInset, 0);
  header->setSpacing(14);
  auto* badge = ui::plainLabel({}, column);
  {
    const int s = 52;
    const qreal dpr = devicePixelRatioF();
    QPixmap pm(QSize(s, s) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, s, s);
    g.setColorAt(0, color(colors::kPrimary));
    g.setColorAt(1, color(colors::kNavy));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0, 0, s, s), 15, 15);
    p.drawPixmap(QPointF((s - 30) / 2.0, (s - 30) / 2.0),
                 iconPixmap(Icon::School, 30, QColor(Qt::white), dpr));
    p.end();
    badge->setPixmap(pm);
    badge->setFixedSize(s, s);
  }
  header->addWidget(badge, 0, Qt::AlignVCenter);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(2);
  auto* title = makeLabel(QStringLiteral("TALVEXOR EXAM"), textFont(28, QFont::Black, 0.6),
                          color(colors::kNavy), column);
  title->setObjectName(QStringLiteral("entryTitle"));
  auto* school = makeLabel(QStringLiteral("ORVANEL"), textFont(12, QFont::Bold, 4.0),
                           color(colors::kBlueGrey), column);
  titles->addWidget(title);
  titles->addWidget(school);
  header->addLayout(titles, 1);
  updateIcon_ = new RoundIconButton(Icon::SystemUpdateAlt, color(colors::kBlue),
                                    QStringLiteral("Cek Pembaruan Aplikasi"), column);
  reportIcon_ = new RoundIconButton(Icon::ReportProblem, color(colors::kRed),
                                    QStringLiteral("Lapor Kendala / Debugger"), column);
  header->addWidget(updateIcon_, 0, Qt::AlignVCenter);
  header->addWidget(reportIcon_, 0, Qt::AlignVCenter);
  col->addLayout(header);
  col->addSpacing(22);
  connect(updateIcon_, &QAbstractButton::clicked, this, [this] { _startUpdateCheck(true); });
  connect(reportIcon_, &QAbstractButton::clicked, this, [this] { _openProblemReport(); });

  // 2. The security status card.
  entry::PanelActions actions;
  actions.kiosk = [this] { _start(_showWindowsKioskDialog()); };
  actions.keyboard = [this] { _start(_showWindowsKeyboardHookDialog()); };
  actions.taskManager = [this] { _start(_showWindowsTaskMgrDialog()); };
  actions.display = [this] { _start(_showWindowsDisplayDialog()); };
  actions.edge = [this] {
    if (hooks_.showWebViewDialog) _start(hooks_.showWebViewDialog());
  };
  actions.google = [this] {
    if (hooks_.showGoogleAccountDialog) _start(hooks_.showGoogleAccountDialog());
  };
  actions.virtualMachine = [this] {
    if (services_.environment)
      _start(entry::showVirtualMachineDialog(this, *services_.environment));
  };
  statusPanel_ = new entry::StatusPanel(std::move(actions), column);
  col->addWidget(statusPanel_);
  col->addSpacing(26);

  // 3. and 4. The ways into an exam.
  auto* actionsColumn = new QVBoxLayout();
  actionsColumn->setContentsMargins(kInset, 0, kInset, 0);
  actionsColumn->setSpacing(0);
  col->addLayout(actionsColumn);
  auto* choose = makeLabel(QStringLiteral("PILIHAN MASUK UJIAN"), textFont(TextRole::Overline),
                           color(colors::kBlueGrey), column);
  actionsColumn->addWidget(choose);
  actionsColumn->addSpacing(12);
  scanQr_ = new FilledButton(QStringLiteral("SCAN QR CODE"), Icon::QrCodeScanner,
                             color(colors::kNavy), column);
  token_ = new OutlinedButton(QStringLiteral("MASUK DENGAN TOKEN"), Icon::VpnKey,
                              color(colors::kNavy), column);
  url_ = new OutlinedButton(QStringLiteral("MASUK DENGAN URL"), Icon::Link, color(colors::kNavy),
                            column);
  for (MaterialButton* b : {scanQr_, token_, url_}) {
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setMinimumHeight(54);
    actionsColumn->addWidget(b);
    actionsColumn->addSpacing(12);
  }
  connect(scanQr_, &QAbstractButton::clicked, this, [this] { _start(_onScanQrPressed()); });
  connect(token_, &QAbstractButton::clicked, this, [this] { _start(_showInputTokenDialog()); });
  connect(url_, &QAbstractButton::clicked, this, [this] { _start(_showInputUrlDialog()); });

  // 5. Update and exit.
  actionsColumn->addSpacing(6);
  auto* pills = new QHBoxLayout();
  pills->setSpacing(10);
  updatePill_ = new PillButton(QStringLiteral("Cek Update (v%1)").arg(services_.config.versionName),
                               Icon::SystemUpdateAlt, color(colors::kBlue), column);
  exitPill_ = new PillButton(QStringLiteral("Keluar Aplikasi"), Icon::PowerSettingsNew,
                             color(colors::kRed), column);
  pills->addStretch(1);
  pills->addWidget(updatePill_);
  pills->addWidget(exitPill_);
  pills->addStretch(1);
  actionsColumn->addLayout(pills);
  connect(updatePill_, &QAbstractButton::clicked, this, [this] { _startUpdateCheck(true); });
  connect(exitPill_, &QAbstractButton::clicked, this, [this] { _start(_handleAppExit()); });

  // 6. Footer.
  col->addSpacing(26);
  const int year = services_.clock.nowLocal().date().year();
  auto* footer = new entry::ClickableLabel(
      QStringLiteral("Talvexor Exam Browser · SMK Orvanel · © %1").arg(year), column);
  footer->setFont(textFont(12, QFont::Normal));
  ui::setTextColor(footer, color(colors::kFaintText));
  footer->setAlignment(Qt::AlignHCenter);
  footer->setCursor(Qt::PointingHandCursor);
  connect(footer, &entry::ClickableLabel::clicked, this, [this] { _openProblemReport(); });
  footer_ = footer;
  col->addWidget(footer_);
  col->addStretch(1);

  busyOverlay_ = new entry::BusyOverlay(services_.config.serverHost, this);
  busyOverlay_->hide();
}

}  // namespace orv
