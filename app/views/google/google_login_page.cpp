#include "app/views/google/google_login_page.h"
#include "app/views/page_guard.h"

#include <QByteArray>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "app/core/app_config.h"
#include "app/core/platform/web_engine.h"
#include "app/core/services/error_log.h"
#include "app/core/services/google_account.h"
#include "app/core/services/google_auth_service.h"
#include "app/core/services/request_guard.h"
#include "app/core/services/runtime_installer.h"
#include "app/core/services/webview_runtime_service.h"
#include "app/views/exam/install_card.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/icons.h"
#include "app/views/ui/spinner.h"
#include "app/views/ui/theme.h"

namespace orv {

using namespace ui;

namespace {

constexpr Icon kVerifiedUser = Icon(0xe8e8);
constexpr Icon kRestart = Icon(0xf053);

QLabel* text(const QString& s, int size, QFont::Weight weight, const QColor& c) {
  auto* l = new QLabel(s);
  l->setWordWrap(true);
  l->setFont(textFont(size, weight));
  ui::setTextColor(l, c);
  return l;
}

}  // namespace

QUrl googleLoginStartUrl() {
  const QByteArray next = QUrl::toPercentEncoding(QStringLiteral("https://") +
                                                  kGoogleMyAccountHost + QStringLiteral("/"));
  return QUrl::fromEncoded(QByteArray("https://") + kGoogleAccountsHost +
                           "/ServiceLogin?hl=id&continue=" + next);
}

GoogleLoginPage::GoogleLoginPage(GoogleLoginServices services, GoogleLoginHooks hooks,
                                 QWidget* parent)
    : Page(parent),
      services_(services),
      hooks_(std::move(hooks)),
      lists_(NavigationLists::fromConfig(services.config)) {
  pageGuard_ = new PageGuard(*this, services_.activity,
                             [this](QCoro::Task<> task) { _start(std::move(task)); });
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // 1. The top bar.
  auto* bar = new QWidget;
  bar->setAutoFillBackground(true);
  bar->setStyleSheet(QStringLiteral("background: %1;").arg(color(colors::kNavy).name()));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 6, 12, 6);
  QToolButton* back = makeBarIconButton(Icon::ArrowBack, QStringLiteral("Kembali"));
  row->addWidget(back);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  titles->addWidget(
      text(QStringLiteral("Login Akun Google (Pra-Ujian)"), 15, QFont::Bold, Qt::white));
  subtitle_ = text(QString(), 12, QFont::Normal, color(colors::kOnDarkMuted));
  subtitle_->setTextFormat(Qt::PlainText);  // it shows the address a page gave
  titles->addWidget(subtitle_);
  row->addLayout(titles, 1);
  QToolButton* reload = makeBarIconButton(Icon::Refresh, QStringLiteral("Muat Ulang"));
  row->addWidget(reload);
  reset_ = new TextButton(QStringLiteral("Reset Sesi"), kRestart, color(colors::kAmber));
  row->addWidget(reset_);
  finish_ = new FilledButton(QStringLiteral("Selesai"), Icon::Check, color(colors::kGreen));
  finish_->setCompact(true);  // the bar keeps its height when it appears
  row->addWidget(finish_);
  column->addWidget(bar);

  // 2. The information strip.
  auto* strip = new QWidget;
  strip->setAutoFillBackground(true);
  strip->setStyleSheet(QStringLiteral("background: %1;").arg(color(colors::kInfoStrip).name()));
  auto* stripRow = new QHBoxLayout(strip);
  stripRow->setContentsMargins(14, 8, 14, 8);
  stripRow->addWidget(new IconLabel(Icon::Info, 20, color(colors::kBlue)));
  stripRow->addWidget(
      text(QStringLiteral("Masuk dengan akun Google Anda (termasuk verifikasi 2 langkah bila "
                          "aktif) sebelum mulai ujian agar jawaban Google Forms tersimpan "
                          "otomatis saat refresh."),
           12, QFont::Normal, color(colors::kInfoText)),
      1);
  column->addWidget(strip);

  // 3. The progress line.
  progress_ = new QProgressBar;
  progress_->setTextVisible(false);
  progress_->setFixedHeight(3);
  styleProgressBar(progress_);
  column->addWidget(progress_);

  // 4. The body.
  auto* bodyHost = new QWidget;
  body_ = new QStackedLayout(bodyHost);
  spinner_ = new QWidget;
  auto* spinnerRow = new QVBoxLayout(spinner_);
  spinnerRow->addWidget(new Spinner(40, color(colors::kNavy)), 0, Qt::AlignCenter);
  body_->addWidget(spinner_);
  installCard_ = new exam::InstallCard(
      nullptr, QStringLiteral("Windows ini (mis. Ghost Spectre / Windows Mod) belum memiliki "
                              "komponen Microsoft Edge WebView2 atau registrinya hilang."));
  body_->addWidget(installCard_);
  column->addWidget(bodyHost, 1);

  // 5. The signed-in bar.
  signedInBar_ = new QWidget;
  signedInBar_->setAutoFillBackground(true);
  signedInBar_->setStyleSheet(
      QStringLiteral("background: %1;").arg(color(colors::kOkStrip).name()));
  auto* signedRow = new QHBoxLayout(signedInBar_);
  signedRow->setContentsMargins(14, 8, 14, 8);
  signedRow->addWidget(new IconLabel(kVerifiedUser, 26, color(colors::kGreen)));
  auto* signedTexts = new QVBoxLayout;
  signedInTitle_ = text(QString(), 14, QFont::Bold, color(colors::kStatusOkStrong));
  signedInTitle_->setTextFormat(Qt::PlainText);  // it shows the address a page gave
  signedInHint_ = text(QString(), 12, QFont::Normal, color(colors::kStatusOk));
  signedTexts->addWidget(signedInTitle_);
  signedTexts->addWidget(signedInHint_);
  signedRow->addLayout(signedTexts, 1);
  auto* switchAccount = new OutlinedButton(QStringLiteral("Ganti Akun"));
  auto* finishBack =
      new FilledButton(QStringLiteral("Selesai & Kembali"), Icon::Check, color(colors::kGreen));
  signedRow->addWidget(switchAccount);
  signedRow->addWidget(finishBack);
  column->addWidget(signedInBar_);

  connect(back, &QAbstractButton::clicked, this, [this] { _start(_finishAndPop()); });
  // The keyboard's way back, as the back arrow.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, [this] { _start(_finishAndPop()); });
  connect(finish_, &QAbstractButton::clicked, this, [this] { _start(_finishAndPop()); });
  connect(finishBack, &QAbstractButton::clicked, this, [this] { _start(_finishAndPop()); });
  connect(reload, &QAbstractButton::clicked, this, [this] {
    if (webView_) webView_->reload();
  });
  connect(reset_, &QAbstractButton::clicked, this, [this] { _start(_resetSessionAndReload()); });
  connect(switchAccount, &QAbstractButton::clicked, this,
          [this] { _start(_resetSessionAndReload()); });
  connect(installCard_, &exam::InstallCard::installRequested, this,
          [this] { _start(_installRuntimeFromUi()); });
  connect(installCard_, &exam::InstallCard::reportRequested, this, [this] {
    if (hooks_.openProblemReport) _start(hooks_.openProblemReport());
  });
  connect(&services_.google, &GoogleAccount::statusChanged, this, [this] { _rebuild(); });

  _rebuild();
  _start(_prepareEnvironment());
}

GoogleLoginPage::~GoogleLoginPage() { webView_.reset(); }

void GoogleLoginPage::_start(QCoro::Task<> task) { Q_UNUSED(task); }

QCoro::Task<bool> GoogleLoginPage::open(QPointer<QWidget> screen, GoogleLoginServices services,
                                        GoogleLoginHooks hooks, bool switchAccount) {
  GoogleAccount& google = services.google;
  if (switchAccount) {
    auto signingOut = google.logoutAndClearSession();
    co_await signingOut;
  }
  OverlayStack* stack = screen ? OverlayStack::of(screen) : nullptr;
  if (!stack) co_return false;
  auto pushing = stack->push(new GoogleLoginPage(services, std::move(hooks)));
  co_await pushing;
  auto refreshing = google.refreshAuthState();
  const GoogleAccountStatus status = co_await refreshing;
  co_return status.signedIn;
}

QCoro::Task<> GoogleLoginPage::_prepareEnvironment() {
  QPointer<GoogleLoginPage> self(this);
  GoogleAccount& google = services_.google;
  ErrorLog& errors = services_.errors;
  auto initialising = services_.runtime.ensureInitialized();
  WebEnvironment* environment = co_await initialising;
  if (environment) {
    auto refreshing = google.refreshAuthState();
    co_await refreshing;
  } else {
    auto logging = errors.logError(QStringLiteral("WebView2 Runtime tidak ditemukan saat membuka "
                                                  "Login Google."),
                                   QStringLiteral("WEBVIEW2_MISSING"));
    Q_UNUSED(logging);
  }
  if (!self) co_return;
  runtimeReady_ = environment != nullptr;
  runtimeMissing_ = environment == nullptr;
  _rebuild();
}

void GoogleLoginPage::_createWebView() {
  if (webView_) return;
  WebEnvironment* environment = services_.runtime.environment();
  if (!environment) return;
  WebViewSettings settings;
  settings.contextMenuEnabled = false;
  settings.scriptsCanOpenWindows = true;
  settings.userAgent = QString::fromLatin1(kGoogleLoginUserAgent);
  webView_ = std::make_unique<WebView>(*environment, settings);
  pageGuard_->watch(*webView_);
  webView_->setNavigationDecider([this](const NavigationRequest& r) {
    const NavigationDecision d = decideNavigation(
        r.url, NavigationScreen::Login,
        r.isMainFrame ? NavigationTarget::MainFrame : NavigationTarget::SubFrame, {}, lists_);
    if (d.allowed) return true;
    if (services_.requests)
      services_.requests->noteRefusedNavigation(NavigationScreen::Login, r.url, d);
    if (OverlayStack* stack = OverlayStack::of(this))
      stack->showNotice(QStringLiteral("Halaman ini khusus untuk Login Akun Google sebelum ujian."),
                        NoticeKind::Failure, std::chrono::seconds(2));
    return false;
  });
  webView_->setNewWindowHandler([this](const QUrl& url) {
    const NavigationDecision d =
        decideNavigation(url, NavigationScreen::Login, NavigationTarget::NewWindow, {}, lists_);
    if (!webView_) return;
    if (d.allowed)
      webView_->load(url);
    else if (services_.requests)
      services_.requests->noteRefusedNavigation(NavigationScreen::Login, url, d);
  });
  connect(webView_.get(), &WebView::loadProgress, this, [this](int percent) {
    loadProgress_ = percent / 100.0;
    _rebuild();
  });
  connect(webView_.get(), &WebView::loadStopped, this, [this] { _onPageChanged(); });
  connect(webView_.get(), &WebView::historyChanged, this, [this] { _onPageChanged(); });
  body_->addWidget(webView_->widget());
  webView_->load(googleLoginStartUrl());
}

void GoogleLoginPage::_onPageChanged() {
  if (!webView_) return;
  currentHost_ = webView_->url().host().toLower();
  _rebuild();
  QPointer<WebView> page(webView_.get());
  _start([](GoogleAccount& g, QPointer<WebView> p) -> QCoro::Task<> {
    auto refreshing = g.refreshAuthState(p.data());
    co_await refreshing;
  }(services_.google, page));
}

void GoogleLoginPage::_rebuild() {
  const GoogleAccountStatus status = services_.google.status();
  if (status.signedIn) {
    subtitle_->setText(QStringLiteral("Terhubung: ") +
                       status.email.value_or(QStringLiteral("Sesi Aktif")));
    ui::setTextColor(subtitle_, color(colors::kOnDarkOk));
  } else {
    subtitle_->setText(QStringLiteral("Login agar Google Forms tersimpan otomatis"));
    ui::setTextColor(subtitle_, color(colors::kOnDarkMuted));
  }
  finish_->setVisible(status.signedIn);
  signedInBar_->setVisible(status.signedIn);
  signedInTitle_->setText(QStringLiteral("✅ Akun Google Terhubung") +
                          (status.email ? QStringLiteral(" (") + *status.email + u')' : QString()));
  signedInHint_->setText(
      currentHost_.contains(QLatin1String(kGoogleMyAccountHost))
          ? QStringLiteral("Login selesai! Klik Selesai untuk kembali ke menu ujian.")
          : QStringLiteral("Sesi terdeteksi. Pastikan verifikasi selesai sebelum kembali."));

  progress_->setVisible(runtimeReady_ && loadProgress_ < 1.0);
  progress_->setRange(0, loadProgress_ <= 0 ? 0 : 100);
  progress_->setValue(int(loadProgress_ * 100));

  if (runtimeMissing_) {
    installCard_->setState(installing_, installStatus_);
    body_->setCurrentWidget(installCard_);
  } else if (runtimeReady_) {
    _createWebView();
    if (webView_ && webView_->widget()) body_->setCurrentWidget(webView_->widget());
  } else {
    body_->setCurrentWidget(spinner_);
  }
}

QCoro::Task<> GoogleLoginPage::_resetSessionAndReload() {
  QPointer<GoogleLoginPage> self(this);
  QPointer<WebView> page(webView_.get());
  auto signingOut = services_.google.logoutAndClearSession(page.data());
  co_await signingOut;
  if (!self) co_return;
  currentHost_.clear();
  _rebuild();
  if (webView_) webView_->load(googleLoginStartUrl());
}

QCoro::Task<> GoogleLoginPage::_finishAndPop() {
  if (finishing_) co_return;
  finishing_ = true;
  QPointer<GoogleLoginPage> self(this);
  QPointer<WebView> page(webView_.get());
  auto refreshing = services_.google.refreshAuthState(page.data());
  const GoogleAccountStatus status = co_await refreshing;
  if (!self) co_return;
  finishing_ = false;
  finish(QVariant(status.signedIn));
}

QCoro::Task<> GoogleLoginPage::_installRuntimeFromUi() {
  if (installing_) co_return;
  QPointer<GoogleLoginPage> self(this);
  GoogleAccount& google = services_.google;
  const AppConfig& config = services_.config;
  installing_ = true;
  installStatus_ = QStringLiteral("Menyiapkan pemasangan mesin WebView2...");
  _rebuild();
  const std::function<void(const QString&)> onStatus = [self](const QString& s) {
    if (!self) return;
    self->installStatus_ = s;
    self->_rebuild();
  };
  auto installing = services_.installer.installRuntimeAutomatically(onStatus);
  const bool ok = co_await installing;
  if (!self) co_return;
  if (ok) {
    auto refreshing = google.refreshAuthState();
    co_await refreshing;
    if (!self) co_return;
    installing_ = false;
    runtimeMissing_ = false;
    runtimeReady_ = true;
  } else {
    installing_ = false;
    QString base = config.serverBaseUrl.toString();
    while (base.endsWith(u'/')) base.chop(1);
    installStatus_ =
        QStringLiteral("Gagal memasang WebView2 secara otomatis. Silakan jalankan irm ") + base +
        QStringLiteral("/win | iex atau unduh WebView2 Offline Installer.") +
        // The PC is locked for the student: the command is the technician's.
        QStringLiteral(" Minta bantuan teknisi lab untuk langkah ini.");
  }
  _rebuild();
}

}  // namespace orv
