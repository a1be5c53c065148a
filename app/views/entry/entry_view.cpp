#include "app/views/entry/entry_view.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/core/services/activity_logger.h"
#include "app/core/services/google_account.h"
#include "app/core/services/security_channel.h"
#include "app/core/services/unawaited_tasks.h"
#include "app/core/services/webview_runtime_service.h"
#include "app/views/entry/busy_overlay.h"
#include "app/views/entry/entry_input.h"
#include "app/views/entry/environment_dialogs.h"
#include "app/views/entry/info_dialogs.h"
#include "app/views/entry/status_panel.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/overlay_stack.h"

namespace orv {

using namespace ui;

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

void EntryView::_onFirstFrame() {
  // A student begins with the first way into an exam, not with the header's icons.
  scanQr_->setFocus(Qt::OtherFocusReason);
  // Both entries are recorded at once, in this order, ahead of anything a command-line token's
  // start flow logs; their saves run on the log's writer thread.
  _start(services_.activity.init());
  _start(services_.activity.log(QStringLiteral("MAIN_MENU"), QStringLiteral("Menu utama dibuka")));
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
  if (busy && !releaseBusyFrame_) {
    if (OverlayStack* stack = _stack())
      releaseBusyFrame_ = stack->holdFrame(options_.busyDrawDelay);
  } else if (!busy && releaseBusyFrame_) {
    std::exchange(releaseBusyFrame_, nullptr)();
  }
  if (busy) {
    busyOverlay_->setGeometry(rect());
    busyOverlay_->show();
    busyOverlay_->raise();
    busyOverlay_->setFocus(Qt::OtherFocusReason);
  } else {
    busyOverlay_->hide();
  }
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

}  // namespace orv
