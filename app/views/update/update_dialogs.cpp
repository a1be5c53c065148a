#include "app/views/update/update_dialogs.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/core/services/unawaited_tasks.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/icons.h"
#include "app/views/ui/overlay_stack.h"
#include "app/views/ui/plain_label.h"
#include "app/views/ui/spinner.h"
#include "app/views/ui/theme.h"

namespace orv::update {

using namespace ui;

namespace {

QLabel* label(const QString& text, QWidget* parent, int size, QFont::Weight weight,
              const QColor& c) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  l->setFont(textFont(size, weight));
  ui::setTextColor(l, c);
  return l;
}

// A light, rounded frame around a row of content.
QFrame* framedBox(QWidget* parent, const QColor& accent) {
  auto* box = new QFrame(parent);
  box->setObjectName(QStringLiteral("framedBox"));
  box->setStyleSheet(QStringLiteral("#framedBox { background: %1; border: 1px solid %2; "
                                    "border-radius: %3px; }")
                         .arg(tint(accent, 0.06).name(), tint(accent, 0.3).name())
                         .arg(kRadiusSmall));
  return box;
}

}  // namespace

DialogFrame* makeCheckingCard() {
  auto* d = new DialogFrame();
  d->setPreferredWidth(320);
  auto* row = new QHBoxLayout();
  row->setSpacing(16);
  row->addWidget(new Spinner(28, color(colors::kBlue), 3, d));
  row->addWidget(label(QStringLiteral("Memeriksa pembaruan..."), d, 15, QFont::Medium,
                       color(colors::kOnSurface)),
                 1);
  d->content()->addLayout(row);
  return d;
}

DialogFrame* makeUpToDateDialog(const QString& versionName) {
  auto* d = new DialogFrame();
  d->setTitle(QStringLiteral("Aplikasi Versi Terbaru"), Icon::CheckCircle, color(colors::kGreen));
  d->addMessage(
      QStringLiteral("Talvexor Exam Browser Anda sudah menggunakan versi paling mutakhir (v%1).")
          .arg(versionName));
  d->content()->addWidget(label(QStringLiteral("Tidak ada berkas pembaruan baru yang diperlukan."),
                                d, 13, QFont::Normal, color(colors::kBlueGrey)));
  d->addButton(new FilledButton(QStringLiteral("Tutup")), QVariant());
  return d;
}

DialogFrame* makeUpdateAvailableDialog(const UpdateInfo& info) {
  auto* d = new DialogFrame();
  const QColor blue = color(colors::kBlue);
  d->setTitle(QStringLiteral("Pembaruan Tersedia"), Icon::SystemUpdateAlt, blue);

  QFrame* version = framedBox(d, blue);
  auto* versionRow = new QHBoxLayout(version);
  versionRow->setContentsMargins(12, 10, 12, 10);
  versionRow->setSpacing(10);
  versionRow->addWidget(new IconLabel(Icon::VerifiedUser, 20, blue, version));
  QLabel* versionText = label(
      QStringLiteral("Versi Baru: v%1 (Ukuran: %2)").arg(info.latestVersionName, info.fileSize),
      version, 14, QFont::Bold, blue);
  versionText->setObjectName(QStringLiteral("versionLine"));
  versionRow->addWidget(versionText, 1);
  d->content()->addWidget(version);

  d->content()->addWidget(
      label(QStringLiteral("Catatan Pembaruan:"), d, 14, QFont::Bold, color(colors::kOnSurface)));
  QFrame* notes = framedBox(d, color(colors::kBlueGrey));
  auto* notesLayout = new QVBoxLayout(notes);
  notesLayout->setContentsMargins(12, 10, 12, 10);
  QLabel* notesText =
      label(info.releaseNotes, notes, 14, QFont::Normal, color(colors::kOnSurfaceVariant));
  notesText->setObjectName(QStringLiteral("releaseNotes"));
  notesText->setTextFormat(Qt::PlainText);
  notesLayout->addWidget(notesText);
  d->content()->addWidget(notes);

  if (!info.releasedAt.isEmpty()) {
    QLabel* released = label(QStringLiteral("Dirilis: ") + info.releasedAt, d, 12, QFont::Normal,
                             color(colors::kBlueGrey));
    released->setTextFormat(Qt::PlainText);
    released->setObjectName(QStringLiteral("releasedAt"));
    d->content()->addWidget(released);
  }
  versionText->setTextFormat(Qt::PlainText);

  d->addButton(new TextButton(QStringLiteral("Nanti Saja"), std::nullopt, color(colors::kBlueGrey)),
               QVariant());
  d->addButton(new FilledButton(QStringLiteral("PERBARUI SEKARANG"), Icon::Download, blue),
               QString::fromLatin1(kResultUpdateNow));
  return d;
}

DialogFrame* makeTechnicianUpdateDialog(const UpdateInfo& info) {
  auto* d = new DialogFrame();
  const QColor blue = color(colors::kBlue);
  d->setTitle(QStringLiteral("Pembaruan Tersedia"), Icon::SystemUpdateAlt, blue);
  QLabel* version = label(QStringLiteral("Versi baru v%1 tersedia.").arg(info.latestVersionName), d,
                          14, QFont::Bold, blue);
  version->setTextFormat(Qt::PlainText);
  version->setObjectName(QStringLiteral("versionLine"));
  d->content()->addWidget(version);
  d->content()->addWidget(label(
      QStringLiteral("Di komputer ini pembaruan dipasang oleh teknisi sekolah melalui pengelola "
                     "paket sistem. Aplikasi tidak mengunduh apa pun; beri tahu teknisi agar "
                     "memasang versi baru."),
      d, 14, QFont::Normal, color(colors::kOnSurfaceVariant)));
  d->addButton(new FilledButton(QStringLiteral("Tutup")), QVariant());
  return d;
}

DownloadDialog::DownloadDialog(QString fileSize, QWidget* parent)
    : DialogFrame(parent), fileSize_(std::move(fileSize)) {
  setTitle(QStringLiteral("Mengunduh Pembaruan"), Icon::Download, color(colors::kBlue));
  status_ = label(QString(), this, 14, QFont::Normal, color(colors::kOnSurface));
  status_->setObjectName(QStringLiteral("downloadStatus"));
  content()->addWidget(status_);
  bar_ = new QProgressBar(this);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(6);
  bar_->setStyleSheet(
      QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                     "QProgressBar::chunk { background: %2; border-radius: 3px; }")
          .arg(tint(color(colors::kBlue), 0.15).name(), color(colors::kBlue).name()));
  content()->addWidget(bar_);
  percent_ = label(QString(), this, 13, QFont::Medium, color(colors::kBlueGrey));
  percent_->setAlignment(Qt::AlignRight);
  percent_->setObjectName(QStringLiteral("downloadPercent"));
  content()->addWidget(percent_);
  setState(update_text::kPreparing, 0);
}

void DownloadDialog::setState(const QString& status, double progress) {
  status_->setText(keepFiguresTogether(status));
  if (progress <= 0) {
    bar_->setRange(0, 0);  // indeterminate
  } else {
    bar_->setRange(0, 1000);
    bar_->setValue(int(qBound(0.0, progress, 1.0) * 1000));
  }
  percent_->setText(QStringLiteral("%1% • %2").arg(int(progress * 100)).arg(fileSize_));
}

QString DownloadDialog::status() const { return status_->text(); }
QString DownloadDialog::percentText() const { return percent_->text(); }

OverlayUpdatePrompts::OverlayUpdatePrompts(QWidget* screen, QString versionName,
                                           UnawaitedTasks& tasks)
    : screen_(screen), versionName_(std::move(versionName)), tasks_(tasks) {}

OverlayUpdatePrompts::~OverlayUpdatePrompts() {
  // A card left open would block the screen for good.
  if (checking_) OverlayStack::close(checking_);
}

bool OverlayUpdatePrompts::alive() const { return screen_ && OverlayStack::of(screen_); }

void OverlayUpdatePrompts::_open(DialogFrame* dialog, bool dismissOnScrimTap) {
  OverlayStack* stack = alive() ? OverlayStack::of(screen_) : nullptr;
  if (!stack) {
    delete dialog;
    return;
  }
  tasks_.start(stack->showDialog(dialog, dismissOnScrimTap));
}

void OverlayUpdatePrompts::showChecking() {
  checking_ = makeCheckingCard();
  _open(checking_, false);
}

void OverlayUpdatePrompts::closeChecking() {
  if (checking_) OverlayStack::close(checking_);
  checking_ = nullptr;
}

void OverlayUpdatePrompts::showError(const QString& text) {
  if (OverlayStack* stack = alive() ? OverlayStack::of(screen_) : nullptr)
    stack->showNotice(text, NoticeKind::Failure, std::chrono::seconds(4));
}

QCoro::Task<> OverlayUpdatePrompts::showUpToDate() {
  OverlayStack* stack = alive() ? OverlayStack::of(screen_) : nullptr;
  if (!stack) co_return;
  co_await stack->showDialog(makeUpToDateDialog(versionName_), true);
}

QCoro::Task<bool> OverlayUpdatePrompts::askToUpdate(const UpdateInfo& info) {
  OverlayStack* stack = alive() ? OverlayStack::of(screen_) : nullptr;
  if (!stack) co_return false;
  const QVariant r = co_await stack->showDialog(makeUpdateAvailableDialog(info), false);
  co_return r.toString() == QLatin1String(kResultUpdateNow);
}

QCoro::Task<> OverlayUpdatePrompts::showInstalledByTechnician(const UpdateInfo& info) {
  OverlayStack* stack = alive() ? OverlayStack::of(screen_) : nullptr;
  if (!stack) co_return;
  co_await stack->showDialog(makeTechnicianUpdateDialog(info), false);
}

void OverlayUpdatePrompts::openDownload(const UpdateInfo& info) {
  download_ = new DownloadDialog(info.fileSize);
  _open(download_, false);
}

void OverlayUpdatePrompts::setDownloadState(const QString& status, double progress) {
  if (download_) download_->setState(status, progress);
}

void OverlayUpdatePrompts::closeDownload() {
  if (download_) OverlayStack::close(download_);
  download_ = nullptr;
}

UpdatePromptsFactory overlayUpdatePrompts(QString versionName, UnawaitedTasks& tasks) {
  return [versionName, &tasks](QWidget* screen) -> std::unique_ptr<UpdatePrompts> {
    return std::make_unique<OverlayUpdatePrompts>(screen, versionName, tasks);
  };
}

}  // namespace orv::update
