// What the exam screen's tests share: the dev exam server's sample pages on loopback, a
// scripted host at the other end of the security channel, the real services in a temporary
// folder, a recording error log and silent audio players, and an overlay stack in a window.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <thread>
#include <vector>

#include "app/core/app_config.h"
#include "app/core/platform/clock.h"
#include "app/core/platform/web_engine.h"
#include "app/core/services/activity_logger.h"
#include "app/core/services/app_lifecycle.h"
#include "app/core/services/audio_service.h"
#include "app/core/services/error_log.h"
#include "app/core/services/google_account.h"
#include "app/core/services/proctor_lock_service.h"
#include "app/core/services/request_guard.h"
#include "app/core/services/security_channel.h"
#include "app/core/services/webview_runtime_service.h"
#include "app/views/exam/exam_webview.h"
#include "app/views/ui/overlay_stack.h"
#include "orv/message_pipe.h"
#include "orv/method_channel.h"
#include "tests/support/event_wait.h"
#include "tests/support/fake_clock.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_dir.h"
#include "tools/dev-exam-server/exam_pages.h"

namespace orv::test {

class DevPageServer {
 public:
  DevPageServer() {
    dev::registerExamPages(server_, std::make_shared<dev::ExamPages>(ORV_DEV_PAGES_DIR));
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~DevPageServer() {
    server_.stop();
    thread_.join();
  }
  QString url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
  }
  httplib::Server& server() { return server_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

struct LoggedError {
  QString message;
  QString type;
  std::optional<nlohmann::ordered_json> extra;
};

class RecordingErrorLog final : public ErrorLog {
 public:
  QCoro::Task<> logError(QString message, QString type, std::optional<QString>,
                         std::optional<nlohmann::ordered_json> extra) override {
    entries.push_back({message, type, std::move(extra)});  // as the screen gave it
    co_return;
  }
  std::vector<LoggedError> entries;
};

// Plays nothing; remembers what it was asked to play.
class SilentPlayer final : public AudioPlayer {
 public:
  explicit SilentPlayer(QString id, std::vector<QString>* played) : id_(id), played_(played) {}
  QString playerId() const override { return id_; }
  void setPlayerMode(PlayerMode) override {}
  void setReleaseMode(ReleaseMode) override {}
  void setVolume(double) override {}
  QCoro::Task<bool> play(QString asset) override {
    played_->push_back(id_ + ':' + asset);
    co_return true;
  }
  QCoro::Task<> stop() override { co_return; }

 private:
  QString id_;
  std::vector<QString>* played_;
};

// The host end of the security channel: answers every call with true and records it.
class ScriptedHost {
 public:
  explicit ScriptedHost(BinaryMessenger& hostEnd) : channel_(hostEnd, kSecurityChannel) {
    channel_.setMethodCallHandler([this](const MethodCall& call, std::unique_ptr<MethodResult> r) {
      calls.push_back(call.method);
      r->success(Value(true));
    });
  }
  int count(const std::string& method) const {
    return int(std::count(calls.begin(), calls.end(), method));
  }
  void sendEvent(const std::string& method, Value arguments = Value(ValueMap{})) {
    channel_.invokeMethod(method, arguments, [](const MethodReply&) {});
  }
  std::vector<std::string> calls;

 private:
  MethodChannel channel_;
};

class ExamScreenFixture : public ::testing::Test {
 protected:
  ExamScreenFixture()
      : config(AppConfig::fromBuildSettings()),
        paths(dir.paths()),
        host(pipe.hostEnd()),
        security(pipe.moduleEnd(), clock, paths, {[](int) {}, {}}),
        activity(config, clock, paths),
        runtime({paths}),
        audio(clock,
              [this](const QString& id) { return std::make_unique<SilentPlayer>(id, &played); },
              {[]() -> QCoro::Task<> { co_return; }, [](const QString&) {}}),
        proctorLock(security, lockClock, paths, console.port()) {
    tasks.setErrorHandler(
        [this](const QString& error, std::optional<QString>) { uncaught.push_back(error); });
  }

  QSize windowSize{1100, 800};

  void SetUp() override {
    window.resize(windowSize);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void TearDown() override {
    delete screen.data();
    test::spinFor(10);
  }

  ExamSession session(const QString& path, std::optional<QString> exitCode = std::nullopt) {
    return ExamSession(QStringLiteral("UJIAN01"), server().url(path),
                       QStringLiteral("Ujian Contoh"), exitCode, std::nullopt,
                       {QStringLiteral("127.0.0.1")}, QStringLiteral("tok"));
  }
  ExamScreenServices services() {
    return {config, clock,       paths, security, activity,   errors,  runtime,
            audio,  proctorLock, tasks, account,  &lifecycle, requests};
  }
  static ExamTimings fastTimings() {
    using namespace std::chrono_literals;
    ExamTimings t;
    t.overloadTick = 60ms;
    t.alarmTick = 40ms;
    t.alarmFlash = 15ms;
    t.confirmPause = 10ms;
    t.closePause = 10ms;
    return t;
  }

  // Opens the exam screen on `path` and waits until its first page has loaded.
  ExamWebView* open(const QString& path, ExamTimings timings = fastTimings(),
                    std::optional<QString> exitCode = std::nullopt, bool waitForLoad = true) {
    return openSession(session(path, exitCode), timings, waitForLoad);
  }
  ExamWebView* openSession(ExamSession exam, ExamTimings timings = fastTimings(),
                           bool waitForLoad = true) {
    auto* s = new ExamWebView(std::move(exam), services(), hooks, timings);
    screen = s;
    auto pushed = [](ui::OverlayStack& stack, ExamWebView* page, QVariant* out,
                     bool* closed) -> QCoro::Task<> {
      *out = co_await stack.push(page);
      *closed = true;
    };
    pushTask.emplace(pushed(window, s, &result, &closed));
    if (waitForLoad) waitForLoads(1);
    return s;
  }
  // Waits until `n` WEB_LOADED entries are in the activity log.
  bool waitForLoads(int n, int ms = 15000) {
    const bool ok = test::spinUntil([&] { return loads() >= n; }, ms);
    EXPECT_TRUE(ok) << "page loads: " << loads() << " of " << n;
    return ok;
  }
  int loads() const { return countActivity("WEB_LOADED"); }
  int countActivity(const QString& category) const {
    int n = 0;
    for (const auto& e : activity.entries())
      if (e.category == category) ++n;
    return n;
  }
  QVariant js(const QString& code) {
    bool done = false;
    QVariant value;
    auto run = [](WebView* v, QString c, QVariant* out, bool* d) -> QCoro::Task<> {
      *out = co_await v->runJavaScript(c);
      *d = true;
    };
    auto task = run(screen->webView(), code, &value, &done);
    EXPECT_TRUE(test::spinUntil([&] { return done; }, 10000));
    return value;
  }

  // Turns the proctor's exit lock on or off through the console and the next poll.
  bool setExitLock(bool locked) {
    console.on("GET", "/exit-lock",
               test::ScriptedReply::json(
                   200, locked ? R"({"exit_lock":true})" : R"({"exit_lock":false})"));
    if (!lockStarted_) {
      test::writeFile(paths.machineFile("proctor_state.json"),
                      QByteArray(R"({"proctor_ip":"127.0.0.1"})"));
      proctorLock.start();
      lockStarted_ = true;
    }
    lockClock.advance(std::chrono::milliseconds(9000));
    return test::spinUntil([&] { return proctorLock.exitLocked() == locked; }, 5000);
  }

  static DevPageServer& server() {
    static DevPageServer s;
    return s;
  }

  TempDir dir;
  AppConfig config;
  AppPaths paths;
  SystemClock clock;
  MessagePipe pipe;
  ScriptedHost host;
  SecurityChannel security;
  ActivityLogger activity;
  RecordingErrorLog errors;
  WebViewRuntimeService runtime;
  std::vector<QString> played;
  AudioService audio;
  // The proctor's console on loopback; the lock's polls run on their own clock.
  test::FakeClock lockClock{QDateTime::currentMSecsSinceEpoch()};
  test::LoopbackServer console;
  ProctorLockService proctorLock;
  SignedOutGoogleAccount google;
  GoogleAccount* account = &google;  // the account the screen sees; a test may set its own
  // The root's runner for operations started without waiting; what escapes them lands here.
  UnawaitedTasks tasks;
  std::vector<QString> uncaught;
  AppLifecycle lifecycle;               // what the host reports of its window
  WebRequestGuard* requests = nullptr;  // the pages' request policy, when a test has one
  ExamScreenHooks hooks;
  ui::OverlayStack window;
  QPointer<ExamWebView> screen;
  std::optional<QCoro::Task<>> pushTask;
  QVariant result;
  bool closed = false;
  bool lockStarted_ = false;
};

}  // namespace orv::test
