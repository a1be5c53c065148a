// From entering an exam token to the exam page's finished load: the resolver request to the
// dev exam server on loopback, the exam screen opening in the shared web-view environment,
// the page's load and the page script. Run with --benchmark_repetitions=10 for the median.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "app/core/services/activity_logger.h"
#include "app/core/services/api_service.h"
#include "app/core/services/audio_service.h"
#include "app/core/services/error_log.h"
#include "app/core/services/exit_guard.h"
#include "app/core/services/proctor_lock_service.h"
#include "app/core/services/security_channel.h"
#include "app/core/services/webview_runtime_service.h"
#include "app/views/exam/exam_webview.h"
#include "app/views/ui/overlay_stack.h"
#include "orv/message_pipe.h"
#include "orv/method_channel.h"
#include "tests/support/event_wait.h"
#include "tests/support/run_task.h"

namespace orv {
namespace {

class NullErrorLog final : public ErrorLog {
 public:
  QCoro::Task<> logError(QString, QString, std::optional<QString>,
                         std::optional<nlohmann::ordered_json>) override {
    co_return;
  }
};

int freePort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

void BM_EnterExamToPageLoaded(benchmark::State& state) {
  const int port = freePort();
  AppConfig config = AppConfig::fromBuildSettings();
  config.serverBaseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
  config.serverHost = QStringLiteral("127.0.0.1");

  QProcess server;
  server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  server.start(
      QStringLiteral(ORV_DEV_SERVER),
      {"--port", QString::number(port), "--signing-key", QString::fromLatin1(config.signingKey),
       "--exams", QStringLiteral(ORV_DEV_SERVER_DIR "/exams.json"), "--pages",
       QStringLiteral(ORV_DEV_SERVER_DIR "/pages")});
  if (!server.waitForStarted() || !QTest::qWaitFor(
                                      [&] {
                                        QTcpSocket probe;
                                        probe.connectToHost(QHostAddress::LocalHost, port);
                                        return probe.waitForConnected(100);
                                      },
                                      10000)) {
    state.SkipWithError("dev exam server did not start");
    return;
  }

  QTemporaryDir dir;
  const AppPaths paths = AppPaths::under(dir.path());
  SystemClock clock;
  NullErrorLog errors;
  MessagePipe pipe;
  MethodChannel host(pipe.hostEnd(), kSecurityChannel);
  host.setMethodCallHandler(
      [](const MethodCall&, std::unique_ptr<MethodResult> r) { r->success(Value(true)); });
  SecurityChannel security(pipe.moduleEnd(), clock, paths, {[](int) {}, {}});
  ActivityLogger activity(config, clock, paths);
  WebViewRuntimeService runtime({paths});
  AudioService audio(clock,
                     [](const QString& id) { return std::make_unique<SilentAudioPlayer>(id); },
                     {[]() -> QCoro::Task<> { co_return; }, [](const QString&) {}});
  ProctorLockService lock(security, clock, activity, paths, 1, config.serverBaseUrl);
  UnawaitedTasks tasks;
  ExitGuard guard(security, lock, activity, tasks, QStringLiteral("Ctrl+K+M"));
  ui::OverlayStack window;
  window.resize(1100, 800);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) {
    state.SkipWithError("the window was never shown");
    return;
  }
  // The environment is created once per run of the application, before any exam.
  QCoro::waitFor(runtime.initWebViewEnvironment());

  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    ApiService api(config, paths.tempDir, errors, clock);
    auto resolved = test::runTask(api.resolveExamCode(QStringLiteral("ABC12")));
    if (!resolved.ok()) {
      state.SkipWithError("resolve failed");
      break;
    }
    const qint64 resolvedMs = t.elapsed();
    const size_t before = activity.entries().size();
    auto* screen = new ExamWebView(
        resolved.session(),
        {config, clock, paths, security, activity, errors, runtime, audio, lock, guard, tasks}, {},
        {});
    // Where the time goes: resolving, the page load starting, the main frame finished.
    qint64 stoppedMs = -1, startedMs = -1;
    if (screen->webView()) {
      QObject::connect(screen->webView(), &WebView::loadStopped, [&] {
        if (stoppedMs < 0) stoppedMs = t.elapsed();
      });
      QObject::connect(screen->webView(), &WebView::loadStarted, [&] {
        if (startedMs < 0) startedMs = t.elapsed();
      });
    }
    auto pushed = [](ui::OverlayStack& s, ExamWebView* p) -> QCoro::Task<> { co_await s.push(p); }(
                                                              window, screen);
    // Not QTest::qWaitFor: its sleeps between passes hold up the engine's work (event_wait.h).
    const bool loaded = test::spinUntil(
        [&] {
          const auto& e = activity.entries();
          for (size_t i = before; i < e.size(); ++i)
            if (e[i].category == QLatin1String("WEB_LOADED")) return true;
          return false;
        },
        20000);
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
    state.counters["resolve_ms"] = double(resolvedMs);
    state.counters["started_ms"] = double(startedMs);
    state.counters["stopped_ms"] = double(stoppedMs);
    delete screen;
    if (!loaded) {
      state.SkipWithError("exam page did not load");
      break;
    }
  }
  server.terminate();
  server.waitForFinished();
}
BENCHMARK(BM_EnterExamToPageLoaded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
