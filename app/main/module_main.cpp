#include "app/main/module_main.h"

#include <QPointer>
#include <QTimer>
#include <chrono>

#include "app/core/platform/first_paint.h"
#include "app/main/app_root.h"
#include "app/main/orv_exam_browser_app.h"
#include "app/views/exam/exam_top_bar.h"

namespace orv {

namespace {
using namespace std::chrono_literals;
// When the window is never exposed, the deferred start-up steps run after this anyway.
constexpr auto kFirstFrameFallback = 1500ms;
constexpr auto kAudioWarmUpDelay = 1500ms;
// The exam bar's fonts, while a student still reads the entry screen or types a token.
constexpr auto kFontWarmUpDelay = 600ms;
}  // namespace

std::optional<QString> _parseInitialToken(const QStringList& arguments) {
  static const QString kPrefix = QStringLiteral("--token=");
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString arg = arguments[i].trimmed();
    if (arg.startsWith(kPrefix)) {
      if (arg.size() > kPrefix.size()) return arg.mid(kPrefix.size()).trimmed();
      continue;  // a bare "--token=" carries nothing
    }
    if (arg == QLatin1String("--token") && i + 1 < arguments.size()) {
      const QString next = arguments[i + 1].trimmed();
      if (!next.isEmpty()) return next;
      // A blank value: the next argument is still examined on its own.
    }
  }
  return std::nullopt;
}

QCoro::Task<> _performDesktopEmergencyExit(AppRoot& root, bool emergencyOverride) {
  try {
    co_await root.audio().stopAlarm();
  } catch (...) {
    // The exit goes on regardless.
  }
  co_await root.security().exitApp(emergencyOverride);
}

QCoro::Task<> main(AppRoot& root, OrvExamBrowserApp& app, QStringList arguments) {
  QPointer<OrvExamBrowserApp> shown(&app);
  const StartupMarks& marks = root.startupMarks();
  marks.mark("module_main");

  // 1. The toolkit (application, fonts, theme, locale) is set up by the engine before this.
  // 2. The command-line token, handed to the home page.
  std::optional<QString> initialToken = _parseInitialToken(arguments);

  // 3. The error log, loaded from disk.
  co_await root.errorReporter().init();
  if (!shown) co_return;
  marks.mark("error_log_ready");
  // 4. Exceptions escaping an event handler or slot: recorded, the module goes on.
  root.installFrameworkErrorHook();
  // 5. Exceptions escaping an operation nobody waits for.
  ErrorReporterService& reporter = root.errorReporter();
  root.tasks().setErrorHandler([&reporter](const QString& error, std::optional<QString> stack) {
    reporter.recordPlatformError(error, std::move(stack));
  });

  // 6. With a token on the command line the student waits for the exam page, not for the
  //    entry screen: the engine, the longest step, starts first, and the entry screen is built
  //    while its renderer process starts.
  if (initialToken) root.tasks().start(root.webEngineWarmUp().start());
  // 7. The PC is locked down from here on, on the entry screen too (the host did so before
  //    the module drew anything). A refusal changes nothing here.
  co_await root.security().enableLockdown();
  if (!shown) co_return;
  marks.mark("lockdown_applied");
  // 9. The emergency chords, ahead of every screen.
  root.installEmergencyKeyHandler();

  // 10. The root with its home page.
  shown->showHome(std::move(initialToken));
  marks.mark("home_shown");

  // 6 (without a token) and 8, and the sounds, once the entry screen is on screen: none of
  // them is needed for its first frame, and together they took longer than everything before
  // it. A student who types a token is on this screen for seconds, time enough for the engine.
  QWidget* home = shown->overlays().home();
  if (!home) {
    _startAfterFirstFrame(root);
    co_return;
  }
  runAfterFirstPaint(
      home, [&root] { _startAfterFirstFrame(root); }, kFirstFrameFallback);
}

void _startAfterFirstFrame(AppRoot& root) {
  root.startupMarks().mark("after_first_frame");
  // 6. The shared web-view environment, and the engine warmed up on an empty page while the
  //    student types or the command-line token resolves.
  root.tasks().start(root.webEngineWarmUp().start());
  // 8. The proctor's exit lock.
  root.proctorLock().start();
  // The sound players, after the exam page has had its head start (the media back end itself
  // comes with the first sound that needs it).
  QTimer::singleShot(kAudioWarmUpDelay, &root.audio(), [&root] { root.audio().warmUp(); });
  QTimer::singleShot(kFontWarmUpDelay, [] { exam::ExamTopBar::warmUpFonts(); });
}

}  // namespace orv
