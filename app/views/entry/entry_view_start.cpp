#include "app/core/platform/stack_trace.h"
#include "app/core/platform/startup_marks.h"
#include "app/core/services/activity_logger.h"
#include "app/core/services/api_service.h"
#include "app/core/services/audio_service.h"
#include "app/core/services/error_log.h"
#include "app/core/services/google_account.h"
#include "app/core/services/security_channel.h"
#include "app/core/services/unawaited_tasks.h"
#include "app/views/entry/busy_overlay.h"
#include "app/views/entry/entry_input.h"
#include "app/views/entry/entry_view.h"
#include "app/views/entry/info_dialogs.h"
#include "app/views/entry/input_dialogs.h"
#include "app/views/entry/integrity_dialogs.h"
#include "app/views/entry/overload_waiting_dialog.h"
#include "app/views/ui/overlay_stack.h"
#include "app/views/ui/theme.h"

// The start flow: from an input through the environment checks and the resolver to the exam
// screen and back.

namespace orv {

using namespace ui;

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
  StartupMarks::fromEnvironment().mark("environment_checked");

  std::optional<QString> otherError;
  std::optional<QString> otherErrorTrace;
  std::optional<ExamResolveFailure> failure;
  try {
    HttpClient::Options http =
        options_.resolverHttp.value_or(ApiService::defaultHttpOptions(services_.config));
    // The flow outlives this screen, but not the services it logs to.
    http.owner = services_.lifetime;
    ApiService api(services_.config, services_.paths.tempDir, errors, services_.clock, http,
                   services_.cacheWriter);
    // Named, not a temporary inside the co_await: g++ 12 destroys a lambda converted to a
    // std::function argument there twice.
    const StatusCallback onStatus = [self](const QString& status) {
      if (!self) return;
      self->busyText_ = status;
      self->busyOverlay_->setText(status);
    };
    // Asked for before the busy overlay is drawn, so the round trip runs during its paint
    // instead of after it.
    QCoro::Task<ExamResolveResult> resolving = api.resolveExamCode(t, onStatus);
    // A status the resolve reported meanwhile stays.
    _setBusy(true, busyText_.value_or(directUrl ? kBusyDirectUrl : kBusyCode));
    ExamResolveResult result = co_await std::move(resolving);
    StartupMarks::fromEnvironment().mark("exam_resolved");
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
    _start(_showNotificationAlert(ui::color(ui::colors::kStatusBad), Icon::QrCodeScanner,
                                  failure->message, QStringLiteral("Kode / QR Tidak Sesuai")));
  } else if (failure) {
    _start(_showOverloadWaitingDialog(failure->message, t));
  } else if (otherError) {
    _start(_showNotificationAlert(ui::color(ui::colors::kSystemError), Icon::Error,
                                  entry::systemErrorText(), QStringLiteral("Gagal Memulai Ujian")));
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

// The entry paths.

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

}  // namespace orv
