#include "app/views/exam/exam_webview.h"

#include <QFile>
#include <QGridLayout>
#include <QPainter>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/core/platform/clock.h"
#include "app/core/platform/web_engine.h"
#include "app/core/services/activity_logger.h"
#include "app/core/services/security_channel.h"
#include "app/core/services/webview_runtime_service.h"
#include "app/views/exam/display_wake_lock.h"
#include "app/views/exam/exam_top_bar.h"
#include "app/views/exam/exam_webview_internal.h"
#include "app/views/exam/exit_code_attempts.h"
#include "app/views/exam/install_card.h"
#include "app/views/exam/waiting_page.h"
#include "app/views/page_guard.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/dialog_frame.h"
#include "app/views/ui/spinner.h"
#include "app/views/ui/theme.h"

namespace orv {

namespace exam_detail {

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace exam_detail

namespace {

QString loadWebAsset(const QString& name) {
  QFile f(QStringLiteral(":/assets/web/") + name);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

// The thin amber line under the top bar that shows the page's load progress.
class ProgressLine : public QWidget {
 public:
  explicit ProgressLine(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(3); }
  void setProgress(double p) {
    progress_ = p;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ui::color(ui::colors::kNavy));
    p.fillRect(QRectF(0, 0, width() * progress_, height()), ui::color(ui::colors::kAmber));
  }

 private:
  double progress_ = 0.0;
};

}  // namespace

ExamWebView::ExamWebView(ExamSession session, ExamScreenServices services, ExamScreenHooks hooks,
                         ExamTimings timings, QWidget* parent)
    : ui::Page(parent),
      session_(std::move(session)),
      services_(services),
      hooks_(std::move(hooks)),
      timings_(timings),
      exitAttempts_(std::make_shared<ExitCodeAttempts>(services_.clock)),
      wakeLock_(std::make_unique<exam::DisplayWakeLock>()) {
  setFocusPolicy(Qt::StrongFocus);
  pageScript_ = loadWebAsset(QStringLiteral("page_script.js"));
  frameGuardScript_ = loadWebAsset(QStringLiteral("frame_guard.js"));
  pageGuard_ = new PageGuard(*this, &services_.activity,
                             [this](QCoro::Task<> task) { _start(std::move(task)); });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  topBar_ = new exam::ExamTopBar(*this);
  column->addWidget(topBar_);
  progressLine_ = new ProgressLine;
  column->addWidget(progressLine_);

  auto* bodyArea = new QWidget;
  auto* grid = new QGridLayout(bodyArea);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* bodyHost = new QWidget;
  body_ = new QStackedLayout(bodyHost);
  auto* spinnerPage = new QWidget;
  auto* spinnerRow = new QVBoxLayout(spinnerPage);
  spinnerRow->addWidget(new ui::Spinner(40, ui::color(ui::colors::kNavy)), 0, Qt::AlignCenter);
  spinner_ = spinnerPage;
  body_->addWidget(spinner_);
  grid->addWidget(bodyHost, 0, 0);
  bodyGrid_ = grid;
  column->addWidget(bodyArea, 1);

  for (QTimer* t : {&clockTimer_, &batteryTimer_, &clipboardTimer_, &deviceCheckTimer_,
                    &overloadTimer_, &firstPageTimer_})
    t->setParent(this);
  firstPageTimer_.setSingleShot(true);
  connect(&firstPageTimer_, &QTimer::timeout, this, &ExamWebView::_showFirstPage);
  connect(&clockTimer_, &QTimer::timeout, this, &ExamWebView::_updateClock);
  connect(&batteryTimer_, &QTimer::timeout, this, [this] { _start(_updateBattery()); });
  connect(&clipboardTimer_, &QTimer::timeout, this, &ExamWebView::_emptyClipboard);
  connect(&deviceCheckTimer_, &QTimer::timeout, this, [this] { _start(_runDeviceCheck()); });
  connect(&overloadTimer_, &QTimer::timeout, this, &ExamWebView::_onOverloadTick);

  // Escape is the toolkit's back action. A shortcut, not a key handler: the web page takes
  // every key press it gets, so one typed into the page would never reach the screen.
  auto* back = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  back->setContext(Qt::WidgetWithChildrenShortcut);
  connect(back, &QShortcut::activated, this, [this] { _openProctorMenu(); });

  _open();
}

ExamWebView::~ExamWebView() {
  _close();
  // Pages go before anything they could call back into.
  webView_.reset();
}

void ExamWebView::_rebuildBody() {
  if (runtimeMissing_ || installing_) _makeInstallCard();
  if (runtimeMissing_) {
    body_->setCurrentWidget(installCard_);
  } else if (runtimeReady_) {
    _createWebView();
    if (webView_ && webView_->widget() && firstPageShown_)
      body_->setCurrentWidget(webView_->widget());
    else
      body_->setCurrentWidget(spinner_);
  } else {
    body_->setCurrentWidget(spinner_);
  }
  if (installCard_) installCard_->setState(installing_, installStatus_);
  if (overloaded_) _makeWaitingPage();
  if (waitingPage_) {
    waitingPage_->setVisible(overloaded_);
    if (overloaded_) waitingPage_->raise();
    waitingPage_->setState(overloadDetail_, countdown_);
  }
  static_cast<ProgressLine*>(progressLine_)->setProgress(loadProgress_);
  progressLine_->setVisible(loadProgress_ < 1.0);
  emit stateChanged();
}

// Made the first time the web runtime is missing: the body's size is asked of every page in
// it, and this card's texts held the screen's first layout.
void ExamWebView::_makeInstallCard() {
  if (installCard_) return;
  installCard_ = new exam::InstallCard;
  body_->addWidget(installCard_);
  connect(installCard_, &exam::InstallCard::installRequested, this,
          [this] { _start(_installRuntimeFromExamUi()); });
  connect(installCard_, &exam::InstallCard::reportRequested, this, [this] {
    if (hooks_.openProblemReport) _start(hooks_.openProblemReport());
  });
}

// Made the first time the server is overloaded: most exams never show it, and building it
// (labels, buttons, their style sheets) held the screen's opening.
void ExamWebView::_makeWaitingPage() {
  if (waitingPage_) return;
  waitingPage_ = new exam::WaitingPage;
  bodyGrid_->addWidget(waitingPage_, 0, 0);
  connect(waitingPage_, &exam::WaitingPage::exitRequested, this,
          [this] { _start(_openProctorMenu()); });
  connect(waitingPage_, &exam::WaitingPage::reloadRequested, this, &ExamWebView::_reloadNow);
  connect(waitingPage_, &exam::WaitingPage::reportRequested, this, [this] {
    if (hooks_.openProblemReport) _start(hooks_.openProblemReport());
  });
}

void ExamWebView::_setOverloaded(bool on, std::optional<QString> detail) {
  overloaded_ = on;
  if (on) overloadDetail_ = std::move(detail);
  _rebuildBody();
}

// ---- top bar ----

QCoro::Task<> ExamWebView::_goBackInWebView() {
  if (!webView_) co_return;
  QPointer<ExamWebView> self(this);
  if (!webView_->canGoBack()) co_return;
  webView_->goBack();
  co_await _refreshCanGoBack();
}

void ExamWebView::_adjustTextZoom(int delta) {
  const int next = exam::adjustedTextZoom(textZoom_, delta);
  if (next == textZoom_) return;
  textZoom_ = next;
  emit stateChanged();
  if (webView_) webView_->setTextZoom(textZoom_);
}

void ExamWebView::_setTextZoom() {
  textZoom_ = exam::kResetTextZoom;
  emit stateChanged();
  if (webView_) webView_->setTextZoom(textZoom_);
}

void ExamWebView::_updateClock() {
  currentTime_ = exam::clockText(services_.clock.nowLocal().time());
  if (!closed_) emit stateChanged();
}

QCoro::Task<> ExamWebView::_updateBattery() {
  QPointer<ExamWebView> self(this);
  const int level = co_await services_.security.getBatteryLevel();
  if (!self || closed_) co_return;
  batteryLevel_ = level;
  emit stateChanged();
}

QCoro::Task<> ExamWebView::_openGoogleLoginFromExam() {
  if (!hooks_.openGoogleLogin) co_return;
  QPointer<ExamWebView> self(this);
  const bool signedIn = co_await hooks_.openGoogleLogin(false);
  if (!self || closed_ || !signedIn) co_return;
  _setOverloaded(false);
  if (webView_) webView_->reload();
}

QCoro::Task<> ExamWebView::_confirmSwitchGoogleInExam() {
  auto* stack = ui::OverlayStack::of(this);
  if (!stack) co_return;
  QPointer<ExamWebView> self(this);
  auto* dialog = new ui::DialogFrame;
  dialog->setTitle(QStringLiteral("Ganti Akun / Logout Google?"), ui::Icon::AccountCircle,
                   ui::color(ui::colors::kRed));
  dialog->addMessage(QStringLiteral(
      "Sesi akun Google saat ini akan dihapus dan halaman login Google akan dibuka. Pastikan "
      "jawaban yang sudah diisi tidak hilang sebelum melanjutkan."));
  dialog->addButton(new ui::TextButton(QStringLiteral("Batal")), QVariant(false));
  dialog->addButton(
      new ui::FilledButton(QStringLiteral("Ganti Akun"), std::nullopt, ui::color(ui::colors::kRed)),
      QVariant(true));
  const QVariant answer = co_await stack->showDialog(dialog, /*dismissOnScrimTap=*/true);
  if (!self || closed_ || !answer.isValid() || !answer.toBool()) co_return;
  if (!hooks_.openGoogleLogin) co_return;
  const bool signedIn = co_await hooks_.openGoogleLogin(true);
  if (!self || closed_) co_return;
  if (signedIn) _setOverloaded(false);
  if (webView_) webView_->reload();
}

// ---- runtime install ----

QCoro::Task<> ExamWebView::_installRuntimeFromExamUi() {
  if (installing_) co_return;
  QPointer<ExamWebView> self(this);
  installing_ = true;
  installStatus_ = QStringLiteral("Menyiapkan pemasangan mesin WebView2...");
  _rebuildBody();
  bool ok = false;
  if (hooks_.installRuntime) {
    ok = co_await hooks_.installRuntime([self](const QString& status) {
      if (!self || self->closed_) return;
      self->installStatus_ = status;
      self->_rebuildBody();
    });
  }
  if (!self || closed_) co_return;
  installing_ = false;
  runtimeReady_ = ok;
  runtimeMissing_ = !ok;
  if (!ok) {
    QString base = services_.config.serverBaseUrl.toString();
    while (base.endsWith('/')) base.chop(1);
    installStatus_ = QStringLiteral("Gagal memasang WebView2 secara otomatis. Jalankan irm ") +
                     base + QStringLiteral("/win | iex");
  }
  _rebuildBody();
}

}  // namespace orv
