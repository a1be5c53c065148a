#include "app/views/entry/entry_view.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/core/platform/stack_trace.h"
#include "app/core/services/activity_logger.h"
#include "app/core/services/api_service.h"
#include "app/core/services/audio_service.h"
#include "app/core/services/error_log.h"
#include "app/core/services/google_account.h"
#include "app/core/services/proctor_lock_service.h"
#include "app/core/services/security_channel.h"
#include "app/core/services/unawaited_tasks.h"
#include "app/core/services/update_checker.h"
#include "app/core/services/webview_runtime_service.h"
#include "app/views/entry/busy_overlay.h"
#include "app/views/entry/clickable_label.h"
#include "app/views/entry/entry_colors.h"
#include "app/views/entry/entry_icons.h"
#include "app/views/entry/entry_input.h"
#include "app/views/entry/environment_dialogs.h"
#include "app/views/entry/frame_page.h"
#include "app/views/entry/info_dialogs.h"
#include "app/views/entry/input_dialogs.h"
#include "app/views/entry/integrity_dialogs.h"
#include "app/views/entry/overload_waiting_dialog.h"
#include "app/views/entry/status_panel.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/overlay_stack.h"
#include "app/views/ui/plain_label.h"
#include "app/views/ui/theme.h"

namespace orv {

using namespace ui;

namespace {

constexpr int kColumnWidth = 520;

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& c, QWidget* parent) {
  auto* label = ui::plainLabel(text, parent);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
  return label;
}

}  // namespace

EntryView::EntryView(EntryServices services, EntryHooks hooks, std::optional<QString> initialToken,
                     EntryOptions options, QWidget* parent)
    : QWidget(parent),
      services_(services),
      hooks_(std::move(hooks)),
      options_(std::move(options)),
      initialToken_(std::move(initialToken)) {
  setObjectName(QStringLiteral("EntryView"));
  if (options_.directUrlMarkers.isEmpty())
    options_.directUrlMarkers = entry::defaultDirectUrlMarkers();
  _buildLayout();

  // 1. The application's lifecycle: back in front means a fresh look at the displays.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
    if (s == Qt::ApplicationActive) _start(_refreshPrerequisites());
  });

  // 2. The security status now and every 2.5 s.
  _start(_refreshPrerequisites());
  refreshTimer_.setInterval(options_.refreshInterval);
  connect(&refreshTimer_, &QTimer::timeout, this, [this] { _start(_refreshPrerequisites()); });
  refreshTimer_.start();

  // 3. Host events.
  QPointer<EntryView> self(this);
  services_.security.setSecurityEventHandler([self](const QString& method, const ValueMap&) {
    if (self) self->_onSecurityEvent(method);
  });

  // 4. The activity record and 5. the web-view environment (the Edge chip), then the Google
  //    sign-in it holds: both once the screen has been drawn (see _onFirstFrame), as loading
  //    and writing the record and creating the environment take a while.
  connect(&services_.google, &GoogleAccount::statusChanged, this, [this] { _rebuild(); });

  // 6. The automatic update check; the timer ends with the screen.
  QTimer::singleShot(options_.updateCheckDelay, this, [this] { _startUpdateCheck(false); });

  // 7. A command-line token starts once the screen has been drawn (see paintEvent).
  _rebuild();
}

EntryView::~EntryView() = default;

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
  updateIcon_ = new RoundIconButton(entry::glyph::SystemUpdateAlt, color(colors::kBlue),
                                    QStringLiteral("Cek Pembaruan Aplikasi"), column);
  reportIcon_ = new RoundIconButton(Icon::BugReport, color(colors::kRed),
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
                               entry::glyph::SystemUpdateAlt, color(colors::kBlue), column);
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
  footer->setStyleSheet(QStringLiteral("color: #94A3B8;"));
  footer->setAlignment(Qt::AlignHCenter);
  footer->setCursor(Qt::PointingHandCursor);
  connect(footer, &entry::ClickableLabel::clicked, this, [this] { _openProblemReport(); });
  footer_ = footer;
  col->addWidget(footer_);
  col->addStretch(1);

  busyOverlay_ = new entry::BusyOverlay(services_.config.serverHost, this);
  busyOverlay_->hide();
}

void EntryView::_onFirstFrame() {
  _start([](ActivityLogger& log) -> QCoro::Task<> {
    co_await log.init();
    co_await log.log(QStringLiteral("MAIN_MENU"), QStringLiteral("Menu utama dibuka"));
  }(services_.activity));
  _start([](QPointer<EntryView> view, WebViewRuntimeService& runtime,
            GoogleAccount& google) -> QCoro::Task<> {
    co_await runtime.ensureInitialized();
    if (!view) co_return;
    view->_rebuild();
    co_await google.refreshAuthState();
  }(QPointer<EntryView>(this), services_.runtime, services_.google));
  if (services_.environment)
    _start(entry::refreshVirtualMachineRow(statusPanel_, *services_.environment));
  const QString token = initialToken_.value_or(QString()).trimmed();
  if (!token.isEmpty()) _start(_handleStartExam(token));
}

void EntryView::resizeEvent(QResizeEvent*) { busyOverlay_->setGeometry(rect()); }

void EntryView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Back || event->key() == Qt::Key_Escape) {
    event->accept();
    _onBackRequested();
    return;
  }
  QWidget::keyPressEvent(event);
}

void EntryView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::BackButton) {
    event->accept();
    _onBackRequested();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void EntryView::_onBackRequested() {
  // The home screen is never left by a back request: it asks to leave the application.
  if (!busy_) _start(_handleAppExit());
}

void EntryView::_rebuild() {
  statusPanel_->setState({singleDisplay_, services_.runtime.environment() != nullptr,
                          services_.google.status().signedIn});
  emit rebuilt();
}

void EntryView::_onSecurityEvent(const QString& method) {
  if (method != QLatin1String("onTrialPinningComplete")) return;
  _rebuild();
  _start(_refreshPrerequisites());
}

void EntryView::_start(QCoro::Task<> task) { services_.tasks.start(std::move(task)); }

OverlayStack* EntryView::_stack() const { return OverlayStack::of(this); }

QCoro::Task<QVariant> EntryView::_showDialog(DialogFrame* dialog, bool dismissOnScrimTap) {
  OverlayStack* stack = _stack();
  if (!stack) {
    delete dialog;
    co_return QVariant();
  }
  co_return co_await stack->showDialog(dialog, dismissOnScrimTap);
}

void EntryView::_setBusy(bool busy, std::optional<QString> text) {
  busy_ = busy;
  busyText_ = busy ? std::move(text) : std::nullopt;
  busyOverlay_->setText(busyText_);
  if (busy) {
    busyOverlay_->setGeometry(rect());
    busyOverlay_->show();
    busyOverlay_->raise();
    busyOverlay_->setFocus(Qt::OtherFocusReason);
  } else {
    busyOverlay_->hide();
  }
}

void EntryView::_startUpdateCheck(bool manual) {
  _start(services_.updates.checkForUpdates(this, manual));
}

void EntryView::_openProblemReport() {
  if (hooks_.openProblemReport) _start(hooks_.openProblemReport());
}

// ---- the start flow ----

QCoro::Task<> EntryView::_handleStartExam(QString input) {
  const QString t = input.trimmed();
  if (t.isEmpty()) co_return;
  QPointer<EntryView> self(this);
  // What the flow needs after the screen may have gone.
  ErrorLog& errors = services_.errors;
  UnawaitedTasks& tasks = services_.tasks;
  GoogleAccount& google = services_.google;
  AudioService& audio = services_.audio;

  tasks.start(services_.activity.log(QStringLiteral("EXAM_ATTEMPT"),
                                     QStringLiteral("Mencoba membuka ujian: ") + t));
  const bool directUrl = entry::looksLikeDirectExamUrl(t, options_.directUrlMarkers);

  const bool environmentOk = co_await entry::verifyExamEnvironment(
      QPointer<QWidget>(this), services_.security, services_.environment);
  if (!self || !environmentOk) co_return;

  _setBusy(true, directUrl ? kBusyDirectUrl : kBusyCode);

  std::optional<QString> otherError;
  std::optional<QString> otherErrorTrace;
  std::optional<ExamResolveFailure> failure;
  try {
    ApiService api(services_.config, services_.paths.tempDir, errors, services_.clock,
                   options_.resolverHttp, services_.cacheWriter);
    // Named, not a temporary inside the co_await: g++ 12 destroys a lambda converted to a
    // std::function argument there twice.
    const StatusCallback onStatus = [self](const QString& status) {
      if (!self) return;
      self->busyText_ = status;
      self->busyOverlay_->setText(status);
    };
    ExamResolveResult result = co_await api.resolveExamCode(t, onStatus);
    if (!result.ok()) {
      // Classified before the screen check: an error is logged even when the screen is gone.
      if (result.failure().kind == ExamResolveFailure::Kind::Error) {
        otherError = result.failure().message;
        otherErrorTrace = currentStackTrace();
      } else {
        failure = result.failure();
      }
    } else if (!self) {
      co_return;
    } else {
      tasks.start(audio.playPleasantEntry());
      QVariant closing;
      if (hooks_.openExamScreen) closing = co_await hooks_.openExamScreen(result.session());
      if (self) tasks.start(self->_refreshPrerequisites());
      co_await google.refreshAuthState();
      const QString text = closing.toString();
      if (self && !text.isEmpty()) {
        if (OverlayStack* stack = _stack())
          stack->showNotice(text, color(colors::kNavy), options_.noticeDuration);
      }
    }
  } catch (...) {
    otherError = UnawaitedTasks::describeCurrentException();
    otherErrorTrace = currentStackTrace();
  }

  if (otherError) {
    tasks.start(errors.logError(QStringLiteral("Gagal memulai ujian: ") + *otherError,
                                QStringLiteral("UNHANDLED_ENTRY_ERROR"), otherErrorTrace,
                                nlohmann::ordered_json{{"input", input.toStdString()}}));
  }
  if (!self) co_return;
  if (failure && failure->kind == ExamResolveFailure::Kind::NotFound) {
    _start(_showNotificationAlert(entry::tone::red(), Icon::QrCodeScanner, failure->message,
                                  QStringLiteral("Kode / QR Tidak Sesuai")));
  } else if (failure) {
    _start(_showOverloadWaitingDialog(failure->message, t));
  } else if (otherError) {
    _start(_showNotificationAlert(entry::tone::darkRed(), Icon::Error,
                                  QStringLiteral("Terjadi kesalahan sistem: ") + *otherError,
                                  QStringLiteral("Gagal Memulai Ujian")));
  }
  _setBusy(false);
}

QCoro::Task<> EntryView::_showOverloadWaitingDialog(QString message, QString input) {
  QPointer<EntryView> self(this);
  const QVariant r =
      co_await _showDialog(new entry::OverloadWaitingDialog(message, options_.overloadTick), false);
  if (!self) co_return;
  if (r.toString() == entry::OverloadWaitingDialog::kRetry) co_await _handleStartExam(input);
}

QCoro::Task<> EntryView::_showNotificationAlert(QColor c, Icon icon, QString message,
                                                QString title) {
  QPointer<EntryView> self(this);
  const QVariant r =
      co_await _showDialog(entry::makeNotificationAlert(c, icon, message, title), true);
  if (!self) co_return;
  if (r.toString() == QLatin1String(entry::kResultReport)) _openProblemReport();
}

// ---- entry paths ----

// The factories are named, not temporaries inside the co_await: g++ 12 destroys a lambda
// converted to a std::function argument there twice.
QCoro::Task<> EntryView::_showInputTokenDialog() {
  const std::function<ui::DialogFrame*()> make = [] { return new entry::TokenDialog(); };
  co_await _startFromInputDialog(make);
}

QCoro::Task<> EntryView::_showInputUrlDialog() {
  const QString hint = entry::urlFieldHint(options_.directUrlMarkers);
  const std::function<ui::DialogFrame*()> make = [hint] { return new entry::UrlDialog(hint); };
  co_await _startFromInputDialog(make);
}

QCoro::Task<> EntryView::_startFromInputDialog(std::function<ui::DialogFrame*()> makeDialog) {
  // Awaited into a variable: g++ 12 miscompiles a co_await inside an if condition.
  const bool mayOpen = co_await _checkPrerequisitesBeforeAction();
  if (!mayOpen) co_return;
  QPointer<EntryView> self(this);
  const QVariant r = co_await _showDialog(makeDialog(), true);
  if (!self) co_return;
  const QString input = r.toString();
  if (!input.isEmpty()) co_await _handleStartExam(input);
}

QCoro::Task<> EntryView::_onScanQrPressed() {
  // Awaited into a variable: g++ 12 miscompiles a co_await inside an if condition.
  const bool mayOpen = co_await _checkPrerequisitesBeforeAction();
  if (!mayOpen) co_return;
  co_await _openQrScanner();
}

QCoro::Task<> EntryView::_openQrScanner() {
  // There is no camera scanner on a lab PC: the QR code's text is typed or pasted.
  QPointer<EntryView> self(this);
  const bool ok = co_await entry::verifyExamEnvironment(QPointer<QWidget>(this), services_.security,
                                                        services_.environment);
  if (!self || !ok) co_return;
  co_await _showInputTokenDialog();
}

// ---- security status ----

QCoro::Task<> EntryView::_refreshPrerequisites() {
  QPointer<EntryView> self(this);
  bool multiple = false;
  try {
    multiple = co_await services_.security.isMultipleDisplaysConnected();
  } catch (...) {
    multiple = false;  // a failed query counts as one display
  }
  if (!self) co_return;
  singleDisplay_ = !multiple;
  _rebuild();
}

QCoro::Task<bool> EntryView::_checkPrerequisitesBeforeAction() {
  if (singleDisplay_) co_return true;
  _start([](QPointer<EntryView> view) -> QCoro::Task<> {
    if (view) co_await view->_showDialog(entry::makeMultiDisplayDialog(), true);
  }(this));
  co_return false;
}

QCoro::Task<> EntryView::_showWindowsKioskDialog() {
  co_await _showDialog(
      entry::makeKioskDialog(services_.config.chordLetter1, services_.config.chordLetter2), true);
}

QCoro::Task<> EntryView::_showWindowsKeyboardHookDialog() {
  co_await _showDialog(entry::makeKeyboardHookDialog(), true);
}

QCoro::Task<> EntryView::_showWindowsTaskMgrDialog() {
  co_await _showDialog(entry::makeTaskManagerDialog(), true);
}

QCoro::Task<> EntryView::_showWindowsDisplayDialog() {
  // The state as last refreshed; no new query.
  co_await _showDialog(entry::makeDisplayDialog(singleDisplay_), true);
}

// ---- leaving ----

QCoro::Task<> EntryView::_handleAppExit() {
  QPointer<EntryView> self(this);
  SecurityChannel& security = services_.security;
  if (services_.proctorLock.exitLocked()) {
    co_await _showDialog(entry::makeExitLockedDialog(), true);
    co_return;
  }
  const QVariant r = co_await _showDialog(entry::makeExitConfirmDialog(), true);
  if (r.toString() == QLatin1String(entry::kResultExit)) co_await security.exitApp();
}

}  // namespace orv
