#include "app/views/exam/exam_webview.h"

#include <qcorotimer.h>
#include <QCoroFuture>
#include <QKeyEvent>

#include "app/core/platform/web_engine.h"
#include "app/core/services/activity_logger.h"
#include "app/core/services/error_log.h"
#include "app/core/services/google_account.h"
#include "app/core/services/session_marker.h"
#include "app/core/services/webview_runtime_service.h"
#include "app/views/exam/exam_webview_internal.h"
#include "app/views/exam/proctor_dialog.h"

// Leaving the exam: the exit dialog and what is cleared on the way out.

namespace orv {

using exam_detail::boolText;

void ExamWebView::keyPressEvent(QKeyEvent* event) {
  // The toolkit's back action opens the exit dialog instead of leaving (Escape: see the
  // shortcut made with the screen).
  if (event->key() == Qt::Key_Back) {
    event->accept();
    _start(_openProctorMenu());
    return;
  }
  ui::Page::keyPressEvent(event);
}

// ---- exit ----

QCoro::Task<> ExamWebView::_openProctorMenu() {
  auto* stack = ui::OverlayStack::of(this);
  if (!stack || dialogOpen_ || closed_) co_return;
  QPointer<ExamWebView> self(this);
  ActivityLogger& activity = services_.activity;
  activity.log(QStringLiteral("PROCTOR_DIALOG"), QStringLiteral("Dialog keluar ujian dibuka"));
  std::optional<QString> email;
  if (services_.google) email = services_.google->status().email;
  auto* dialog = new ProctorDialog(session_, services_.proctorLock, services_.audio, activity,
                                   exitAttempts_, email, timings_.confirmPause);
  dialogOpen_ = true;
  const std::optional<ProctorDialogResult> result = co_await ProctorDialog::show(*stack, dialog);
  if (!self || closed_ || !result) {
    activity.log(QStringLiteral("PROCTOR_DIALOG"),
                 QStringLiteral("Dialog keluar ujian ditutup tanpa aksi"));
    if (self) dialogOpen_ = false;
    co_return;
  }
  dialogOpen_ = false;
  if (result->action != ProctorAction::exitCleanly) co_return;

  exiting_ = true;
  _stopTimers();
  co_await _clearWindowsExamSessionAndCookies(result->clearGoogle);
  // Logged once the clearing is done, so the log never claims a wipe that did not happen.
  activity.log(QStringLiteral("PROCTOR_EXIT"), QStringLiteral("Keluar dari ujian (clearGoogle=") +
                                                   boolText(result->clearGoogle) + ')');
  if (!self || closed_) co_return;
  co_await QCoro::sleepFor(timings_.closePause);
  if (!self || closed_) co_return;
  _close();
  finish(kFinishedText);
}

QCoro::Task<> ExamWebView::_clearWindowsExamSessionAndCookies(bool clearGoogle) {
  QPointer<ExamWebView> self(this);
  const AppPaths paths = services_.paths;
  const QFuture<bool> markerWrite = markerWrite_;
  ErrorLog& errors = services_.errors;  // outlives the screen
  QPointer<WebView> page(webView_.get());
  GoogleAccount* google = services_.google;
  WebViewRuntimeService& runtime = services_.runtime;  // the screen may go during a wait
  // The exam is over: its drafts must not fill the fields for whoever opens it next.
  if (page) {
    auto dropping = page->runJavaScript(QStringLiteral(
        "try{for(var i=localStorage.length-1;i>=0;i--){var k=localStorage.key(i);"
        "if(k&&k.indexOf('talvexor_draft:')===0)localStorage.removeItem(k);}}catch(e){}"));
    co_await dropping;
  }
  if (clearGoogle) {
    // The next student on this PC must find neither the answer drafts in the page's storage
    // nor any sign-in, whether or not a Google account was ever seen.
    if (page) {
      auto clearing = page->runJavaScript(
          QStringLiteral("try{localStorage.clear();sessionStorage.clear();}catch(e){}"));
      co_await clearing;
    }
    if (google) {
      auto signingOut = google->logoutAndClearSession(page.data());
      co_await signingOut;
    } else {
      auto initialising = runtime.ensureInitialized();
      WebEnvironment* environment = co_await initialising;
      if (environment && !environment->isClosed()) {
        auto deleting = environment->cookieStore().deleteAllCookies();
        co_await deleting;
      }
    }
  } else if (google) {
    co_await google->refreshAuthState(page.data());
  }
  // Not before the opening's write has landed, or the marker would come back after it.
  if (markerWrite.isValid() && !markerWrite.isFinished()) co_await markerWrite;
  if (!removeSessionMarker(paths)) {
    auto logging = errors.logError(
        QStringLiteral("Gagal menghapus penanda sesi ujian ") + sessionMarkerPath(paths),
        QString::fromLatin1(kMachineFolderErrorType));
    co_await logging;
  }
}

}  // namespace orv
