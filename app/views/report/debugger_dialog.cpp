#include "app/views/report/debugger_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "app/core/app_config.h"
#include "app/core/platform/clock.h"
#include "app/core/platform/local_time_text.h"
#include "app/core/services/activity_logger.h"
#include "app/core/services/error_reporter_service.h"
#include "app/core/services/unawaited_tasks.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/icons.h"
#include "app/views/ui/overlay_stack.h"
#include "app/views/ui/spinner.h"
#include "app/views/ui/theme.h"

namespace orv {

using namespace ui;

namespace {

constexpr int kFieldLines = 3;

// The information box: a plain frame that reports a click.
class TapFrame : public QFrame {
 public:
  TapFrame(std::function<void()> onTap, QWidget* parent)
      : QFrame(parent), onTap_(std::move(onTap)) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
    QFrame::mouseReleaseEvent(event);
  }

 private:
  std::function<void()> onTap_;
};

QLabel* textLabel(const QString& text, QWidget* parent, int size, QFont::Weight weight, QRgb c) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  l->setFont(textFont(size, weight));
  ui::setTextColor(l, color(c));
  return l;
}

}  // namespace

QCoro::Task<> DebuggerDialog::show(QWidget* screen, DebuggerServices services) {
  OverlayStack* stack = screen ? OverlayStack::of(screen) : nullptr;
  if (!stack) co_return;
  // Loads the record even when nothing was logged in this run yet.
  services.tasks.start(services.activity.init());
  co_await stack->showDialog(new DebuggerDialog(services), true);
}

DebuggerDialog::DebuggerDialog(DebuggerServices services, QWidget* parent)
    : DialogFrame(parent), services_(services) {
  setObjectName(QStringLiteral("debuggerDialog"));
  setPreferredWidth(440);

  // Header: icon tile, title and subtitle, close icon.
  auto* header = new QHBoxLayout();
  header->setSpacing(12);
  auto* tile = new QLabel(this);
  tile->setFixedSize(44, 44);
  tile->setAlignment(Qt::AlignCenter);
  tile->setPixmap(
      iconPixmap(Icon::ReportProblem, 26, color(colors::kStatusBad), devicePixelRatioF()));
  tile->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                          .arg(tint(color(colors::kStatusBad), 0.12).name())
                          .arg(kRadiusMedium));
  header->addWidget(tile, 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(2);
  QLabel* title =
      textLabel(QStringLiteral("Lapor Kendala Ujian"), this, 18, QFont::Bold, colors::kOnSurface);
  title->setObjectName(QStringLiteral("reportTitle"));
  titles->addWidget(title);
  titles->addWidget(textLabel(QStringLiteral("Kirim laporan ke tim teknisi/proktor"), this, 13,
                              QFont::Normal, colors::kBlueGrey));
  header->addLayout(titles, 1);
  close_ =
      new RoundIconButton(Icon::Close, color(colors::kBlueGrey), QStringLiteral("Tutup"), this);
  connect(close_, &QAbstractButton::clicked, this, [this] { done(); });
  header->addWidget(close_, 0, Qt::AlignTop);
  content()->addLayout(header);

  // Information box; a tap copies the full report.
  auto* info = new TapFrame([this] { _copyAllLogs(); }, this);
  info->setObjectName(QStringLiteral("reportInfo"));
  info->setStyleSheet(QStringLiteral("#reportInfo { background: %1; border-radius: %2px; }")
                          .arg(tint(color(colors::kInfoBlue), 0.08).name())
                          .arg(kRadiusSmall));
  auto* infoRow = new QHBoxLayout(info);
  infoRow->setContentsMargins(12, 10, 12, 10);
  infoRow->setSpacing(10);
  infoRow->addWidget(new IconLabel(Icon::Info, 20, color(colors::kInfoBlue), info), 0,
                     Qt::AlignTop);
  infoRow->addWidget(
      textLabel(QStringLiteral("Sistem otomatis melampirkan diagnosa perangkat dan catatan "
                               "aktivitas ujian 1 jam terakhir untuk mempermudah pengecekan."),
                info, 13, QFont::Normal, colors::kInfoBlue),
      1);
  info_ = info;
  content()->addWidget(info);

  // Description.
  content()->addWidget(textLabel(QStringLiteral("Kendala yang dialami:"), this, 14, QFont::Bold,
                                 colors::kOnSurface));
  field_ = new QPlainTextEdit(this);
  field_->setObjectName(QStringLiteral("reportDescription"));
  field_->setFont(textFont(14));
  field_->setTabChangesFocus(true);
  field_->setPlaceholderText(
      QStringLiteral("Tuliskan kendala Anda (contoh: soal tidak terbuka, suara alarm tidak "
                     "bunyi, layar sempat freeze, dll)..."));
  const int lineHeight = field_->fontMetrics().lineSpacing();
  field_->setFixedHeight(lineHeight * kFieldLines + 2 * int(field_->document()->documentMargin()) +
                         8);
  styleTextField(field_,
                 QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: %2px; "
                                "background: white; color: %3; }")
                     .arg(color(colors::kOutlineVariant).name())
                     .arg(kRadiusSmall)
                     .arg(color(colors::kOnSurface).name()));
  content()->addWidget(field_);

  // Buttons: "Batal" and the send button filling the rest of the row.
  auto* row = new QHBoxLayout();
  row->setSpacing(10);
  cancel_ =
      new OutlinedButton(QStringLiteral("Batal"), std::nullopt, color(colors::kBlueGrey), this);
  connect(cancel_, &QAbstractButton::clicked, this, [this] { done(); });
  row->addWidget(cancel_);
  send_ = new FilledButton(QStringLiteral("KIRIM LAPORAN"), Icon::Send, color(colors::kStatusBad),
                           this);
  send_->setObjectName(QStringLiteral("reportSend"));
  connect(send_, &QAbstractButton::clicked, this, [this] { services_.tasks.start(_sendReport()); });
  row->addWidget(send_, 1);
  content()->addLayout(row);

  spinner_ = new Spinner(16, Qt::white, 2, send_);
  spinner_->hide();
}

void DebuggerDialog::_redraw() {
  send_->setEnabled(!sending_);
  send_->setText(sending_ ? QStringLiteral("MENGIRIM...") : QStringLiteral("KIRIM LAPORAN"));
  send_->setGlyph(sending_ ? std::nullopt : std::optional<Icon>(Icon::Send));
  if (sending_) {
    const int textWidth = send_->fontMetrics().horizontalAdvance(send_->text());
    const int x = qMax(8, (send_->width() - textWidth) / 2 - spinner_->width() - 8);
    spinner_->move(x, (send_->height() - spinner_->height()) / 2);
    spinner_->show();
  } else {
    spinner_->hide();
  }
}

QCoro::Task<> DebuggerDialog::_sendReport() {
  if (sending_) co_return;
  sending_ = true;
  _redraw();
  QPointer<DebuggerDialog> self(this);
  ActivityLogger& activity = services_.activity;
  ErrorReporterService& errors = services_.errors;
  const OperationResult result = co_await activity.sendReportToServer(field_->toPlainText());
  try {
    co_await errors.sendAllPendingReports();
  } catch (...) {
    // Pending error reports go again with the next send; their failure is not the user's.
  }
  if (!self) co_return;
  sending_ = false;
  _redraw();
  if (OverlayStack* stack = OverlayStack::of(this)) {
    stack->showNotice(
        result.message.isEmpty() ? QStringLiteral("Laporan terkirim") : result.message,
        result.success ? NoticeKind::Info : NoticeKind::Failure, std::chrono::seconds(4));
  }
  if (result.success) done();
}

QString DebuggerDialog::_reportText() const {
  const qint64 nowMs = services_.clock.nowMs();
  QString text = QStringLiteral("=== TALVEXOR EXAM REPORT (1 JAM TERAKHIR) ===\n");
  text += QStringLiteral("Waktu: ") + localIsoMicros(nowMs * 1000).replace(u'T', u' ') + u'\n';
  text += QStringLiteral("Perangkat: ") + ActivityLogger::getDeviceModel() + u'\n';
  text += QStringLiteral("OS: ") + ActivityLogger::getOsDescription() + u'\n';
  text += QStringLiteral("App Version: %1+%2 (Windows)\n")
              .arg(services_.config.versionName)
              .arg(services_.config.versionCode);
  const QString note = field_->toPlainText().trimmed();
  if (!note.isEmpty()) text += QStringLiteral("Catatan Siswa / Pengawas: ") + note + u'\n';
  text += u'\n';
  const auto& diag = services_.activity.autofillDiagnostics();
  if (diag && !diag->isEmpty())
    text += QStringLiteral("=== DIAGNOSTIK AUTOFILL ===\n") + *diag + QStringLiteral("\n\n");
  text += services_.activity.getLogsFormatted() + u'\n';
  return text;
}

void DebuggerDialog::_copyAllLogs() {
  QGuiApplication::clipboard()->setText(_reportText());
  if (OverlayStack* stack = OverlayStack::of(this))
    stack->showNotice(kCopiedNotice, NoticeKind::Info, std::chrono::seconds(2));
}

}  // namespace orv
