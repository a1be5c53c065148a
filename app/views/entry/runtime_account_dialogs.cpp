#include "app/views/entry/runtime_account_dialogs.h"
#include "app/views/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>

#include <QVBoxLayout>
#include "app/views/ui/status_mark.h"

#include "app/core/services/google_account.h"
#include "app/core/services/runtime_installer.h"
#include "app/core/services/webview_runtime_service.h"
#include "app/views/entry/entry_icons.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/notice.h"
#include "app/views/ui/overlay_stack.h"
#include "app/views/ui/plain_label.h"
#include "app/views/ui/spinner.h"

namespace orv::entry {

using namespace ui;

namespace {

QLabel* line(QWidget* parent, const QColor& color, int size, QFont::Weight weight) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(textFont(size, weight));
  ui::setTextColor(label, color);
  return label;
}

}  // namespace

// ---- WebView2 ----

QString runtimeInstallFailedText() {
  return QStringLiteral(
      "Gagal memasang WebView2 secara otomatis. Minta bantuan teknisi lab untuk memasang "
      "Microsoft Edge WebView2 Runtime; rincian kegagalan ada di log aplikasi.");
}

WebViewStatusDialog::WebViewStatusDialog(WebViewRuntimeService& runtime,
                                         RuntimeInstaller& installer, QWidget* parent)
    : DialogFrame(parent), runtime_(runtime), installer_(installer) {
  available_ = runtime.environment() != nullptr;
  version_ = runtime.runtimeVersion()
                 ? *runtime.runtimeVersion()
                 : (available_ ? QStringLiteral("Aktif") : QStringLiteral("Belum Terdeteksi"));
  setPreferredWidth(480);  // the content stays within 420 pixels inside the margins
  setTitle(QStringLiteral("5. Microsoft Edge WebView2"), glyph::WebAsset,
           ui::color(ui::colors::kEnvironment));
  status_ = new MarkedLabel(QString(), this);
  status_->setObjectName(QStringLiteral("statusLine"));
  content()->addWidget(status_);
  location_ = line(this, ui::color(ui::colors::kNeutralAction), 12, QFont::Normal);
  location_->setText(
      QStringLiteral("Lokasi: ") +
      runtime.browserExecutableFolder().value_or(QStringLiteral("Evergreen Runtime (Otomatis)")));
  content()->addWidget(location_);
  addMessage(QStringLiteral(
      "Aplikasi menggunakan Microsoft Edge Chromium WebView2 untuk membuka Google Forms, "
      "Microsoft Forms, Quizizz, dan CBT Sekolah dengan aman."));
  progress_ = line(this, ui::color(ui::colors::kInstall), 13, QFont::Normal);
  content()->addWidget(progress_);

  install_ = new FilledButton(QStringLiteral("Pasang WebView2 Otomatis"), Icon::Download,
                              ui::color(ui::colors::kInstall));
  addButton(install_, std::nullopt);
  connect(install_, &QAbstractButton::clicked, this, [this] { _install(); });
  spinner_ = new Spinner(22, ui::color(ui::colors::kInstall));
  buttonRow()->insertWidget(buttonRow()->indexOf(install_), spinner_);
  addButton(new FilledButton(QStringLiteral("Tutup")), QVariant());
  _rebuild();
}

void WebViewStatusDialog::_rebuild() {
  const bool ready = available_ || runtime_.environment() != nullptr;
  if (ready) {
    status_->setText(QStringLiteral("Status: Mesin Chromium Siap (") + version_ +
                     QStringLiteral(") ✅"));
    status_->setTextStyle(textFont(15, QFont::Bold), ui::color(ui::colors::kStatusOk));
  } else {
    status_->setText(QStringLiteral("Status: Belum Terdeteksi di Registri / Disk ⚠️"));
    status_->setTextStyle(textFont(15, QFont::Bold), ui::color(ui::colors::kWarning));
  }
  progress_->setText(keepFiguresTogether(progressText_));
  // A failure read in the install's blue looked like news of progress: it is red.
  const bool failed = progressText_ == runtimeInstallFailedText();
  ui::setTextColor(progress_, color(failed ? colors::kStatusBad : colors::kInstall));
  progress_->setVisible(!progressText_.isEmpty());
  install_->setVisible(!runtime_.environment() && !installing_);
  spinner_->setVisible(installing_);
}

QCoro::Task<> WebViewStatusDialog::_install() {
  if (installing_) co_return;
  QPointer<WebViewStatusDialog> self(this);
  RuntimeInstaller& installer = installer_;
  installing_ = true;
  progressText_ = QStringLiteral("Memulai instalasi WebView2...");
  _rebuild();
  // Named: g++ 12 mishandles a lambda converted to a std::function inside a co_await.
  const std::function<void(const QString&)> onStatus = [self](const QString& text) {
    if (!self) return;
    self->progressText_ = text;
    self->_rebuild();
  };
  auto installing = installer.installRuntimeAutomatically(onStatus);
  const bool ok = co_await installing;
  if (!self) co_return;
  installing_ = false;
  // Nothing more is tried: the last attempt's line gives way to the end of the story.
  if (!ok) progressText_ = runtimeInstallFailedText();
  _rebuild();
  emit installFinished(ok);
}

// ---- Google account ----

DialogFrame* makeGoogleAccountDialog(const GoogleAccount& google) {
  const GoogleAccountStatus s = google.status();
  auto* d = new DialogFrame();
  d->setTitle(QStringLiteral("Status Akun Google (Pra-Ujian)"), Icon::AccountCircle,
              s.signedIn ? ui::color(ui::colors::kStatusOk) : ui::color(ui::colors::kInstall));
  auto* status = new MarkedLabel(QString(), d);
  status->setObjectName(QStringLiteral("statusLine"));
  status->setTextStyle(textFont(15, QFont::Bold), s.signedIn
                                                      ? ui::color(ui::colors::kStatusOk)
                                                      : ui::color(ui::colors::kStatusNeutral));
  status->setText(s.signedIn
                      ? QStringLiteral("Status: Terhubung (") +
                            s.email.value_or(QStringLiteral("Sesi Aktif")) + QStringLiteral(") ✅")
                      : QStringLiteral("Status: Belum Login ⚪"));
  d->content()->addWidget(status);
  d->addMessage(QStringLiteral(
      "Opsional 100%: Anda bebas langsung masuk ujian tanpa login Google. Fitur ini hanya "
      "diperlukan apabila soal ujian mewajibkan login Akun Google atau membatasi 1 respons."));
  d->addButton(new TextButton(QStringLiteral("Tutup")), QVariant());
  if (s.signedIn)
    d->addButton(new OutlinedButton(QStringLiteral("Logout"), Icon::Logout),
                 QVariant(QString::fromLatin1(kResultGoogleLogout)));
  d->addButton(
      new FilledButton(s.signedIn ? QStringLiteral("Kelola Akun") : QStringLiteral("Login Google"),
                       Icon::Login),
      QVariant(QString::fromLatin1(kResultGoogleLogin)));
  return d;
}

DialogFrame* makeGoogleLogoutConfirmDialog() {
  auto* d = new DialogFrame();
  d->setTitle(QStringLiteral("Logout / Hapus Sesi Google?"), Icon::Logout,
              ui::color(ui::colors::kStatusBad));
  d->addMessage(QStringLiteral(
      "Sesi login Google & cookie browser akan dihapus agar Anda bisa login menggunakan akun "
      "Google lain sebelum ujian."));
  d->addButton(new TextButton(QStringLiteral("Batal")), QVariant(false));
  d->addButton(new FilledButton(QStringLiteral("Hapus Sesi"), std::nullopt,
                                ui::color(ui::colors::kStatusBad)),
               QVariant(true));
  return d;
}

QCoro::Task<> runGoogleAccountDialog(QPointer<QWidget> anchor, GoogleAccount& google,
                                     std::function<QCoro::Task<bool>()> openLogin) {
  OverlayStack* stack = anchor ? OverlayStack::of(anchor) : nullptr;
  if (!stack) co_return;
  QPointer<OverlayStack> stackGuard(stack);
  auto showing = stack->showDialog(makeGoogleAccountDialog(google), /*dismissOnScrimTap=*/true);
  const QVariant choice = co_await showing;
  if (!anchor || !stackGuard) co_return;

  if (choice.toString() == QLatin1String(kResultGoogleLogout)) {
    auto confirming = stackGuard->showDialog(makeGoogleLogoutConfirmDialog(), true);
    const QVariant yes = co_await confirming;
    if (!yes.toBool() || !anchor) co_return;
    auto signingOut = google.logoutAndClearSession();
    const bool signedOut = co_await signingOut;
    if (anchor && stackGuard)
      stackGuard->showNotice(
          signedOut ? QStringLiteral("Sesi & cookie Akun Google berhasil dihapus.")
                    : QStringLiteral("Sesi Akun Google belum terhapus. Silakan coba lagi."),
          signedOut ? color(colors::kNavy) : ui::noticeColor(ui::NoticeKind::Failure),
          std::chrono::seconds(4));
  } else if (choice.toString() == QLatin1String(kResultGoogleLogin) && openLogin) {
    auto opening = openLogin();
    const bool signedIn = co_await opening;
    if (!signedIn || !anchor || !stackGuard) co_return;
    const std::optional<QString> email = google.status().email;
    stackGuard->showNotice(
        email ? QStringLiteral("Akun Google (") + *email +
                    QStringLiteral(") siap digunakan untuk ujian Google Forms.")
              : QStringLiteral("Akun Google siap digunakan untuk ujian Google Forms."),
        ui::color(ui::colors::kStatusOk), std::chrono::seconds(4));
  }
}

}  // namespace orv::entry
