// The entry screen in a real window under Xvfb, over real services: the security channel
// through a message pipe to a scripted host, the resolver against a loopback exam server,
// the activity and error logs in a temporary folder. Only the exam screen is a stand-in
// page (it is another screen's business), and time runs on a fake clock that is moved to
// the next pending deadline every millisecond, so retry waits pass at once.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <deque>
#include <memory>

#include "app/core/platform/audio_player.h"
#include "app/core/services/activity_logger.h"
#include "app/core/services/audio_service.h"
#include "app/core/services/error_reporter_service.h"
#include "app/core/services/google_account.h"
#include "app/core/services/proctor_lock_service.h"
#include "app/core/services/security_channel.h"
#include "app/core/services/unawaited_tasks.h"
#include "app/core/services/update_checker.h"
#include "app/core/services/webview_runtime_service.h"
#include "app/views/entry/entry_view.h"
#include "app/views/entry/status_panel.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/dialog_frame.h"
#include "app/views/ui/overlay_stack.h"
#include "app/views/ui/status_mark.h"
#include "orv/message_pipe.h"
#include "orv/method_channel.h"
#include "tests/support/fake_clock.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace orv::test {

// The host end of the security channel: answers the display query as told, everything
// else with success, and records every call.
class ScriptedHost {
 public:
  explicit ScriptedHost(BinaryMessenger& hostEnd) : channel_(hostEnd, kSecurityChannel) {
    channel_.setMethodCallHandler([this](const MethodCall& call, std::unique_ptr<MethodResult> r) {
      calls.push_back(call.method);
      arguments.push_back(call.arguments);
      if (call.method == "isMultipleDisplaysConnected") {
        switch (displays) {
          case Displays::One:
            r->success(false);
            break;
          case Displays::Two:
            r->success(true);
            break;
          case Displays::Error:
            r->error("E_QUERY", std::string("display query failed"));
            break;
          case Displays::NotImplemented:
            r->notImplemented();
            break;
        }
        return;
      }
      r->success(Value());
    });
  }
  int count(const std::string& method) const {
    return int(std::count(calls.begin(), calls.end(), method));
  }
  std::vector<Value> argumentsOf(const std::string& method) const {
    std::vector<Value> out;
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i] == method) out.push_back(arguments[i]);
    return out;
  }
  // Sends an event call to the module.
  void sendEvent(const std::string& method) { channel_.invokeMethod(method, Value(ValueMap{})); }

  enum class Displays { One, Two, Error, NotImplemented };
  Displays displays = Displays::One;
  std::vector<std::string> calls;
  std::vector<Value> arguments;  // of each call, in the same order

 private:
  MethodChannel channel_;
};

// Counts the entry screen's update checks; the update flow itself is tested on its own.
class CountingUpdateChecker final : public UpdateChecker {
 public:
  QCoro::Task<> checkForUpdates(QWidget*, bool) override {
    ++calls_;
    co_return;
  }
  int calls() const { return calls_; }

 private:
  int calls_ = 0;
};

inline WebRuntimeEngine noWebRuntime() {
  WebRuntimeEngine e;
  e.version = [](const std::optional<QString>&) { return std::optional<QString>(); };
  e.createEnvironment = [](const WebEnvironmentOptions&, QString* error) {
    if (error) *error = QStringLiteral("no runtime in this test");
    return std::unique_ptr<WebEnvironment>();
  };
  return e;
}

inline constexpr char kResolvePath[] = "/api/resolve-exam";

class EntryFixture : public ::testing::Test {
 protected:
  EntryFixture()
      : paths(dir.paths()),
        config(makeConfig(server)),
        host(pipe.hostEnd()),
        channel(pipe.moduleEnd(), clock, paths,
                {[this](int code) { endedWith.push_back(code); }, nullptr}),
        activity(config, clock, paths),
        errors(config, clock, paths),
        runtime(WebViewRuntimeService::Options{
            paths, [](const QString&) { return std::optional<QString>(); }, noWebRuntime()}),
        audio(clock, [](const QString& id) { return std::make_unique<SilentAudioPlayer>(id); },
              {[]() -> QCoro::Task<> { co_return; }, [](const QString&) {}}),
        proctor(channel, clock, activity, paths, console.port(), config.serverBaseUrl, 7) {
    server.on("POST", kResolvePath, [this](const RecordedRequest& r) {
      const nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
      std::lock_guard lock(codesMutex);
      if (body.is_object() && body.contains("code")) codes.push_back(body["code"]);
      return ScriptedReply::json(404, R"({"message":"Kode ujian tidak terdaftar di server."})");
    });
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [this] { clock.advanceToNextDeadline(); });
    tick.start();
  }

  ~EntryFixture() override {
    window.reset();
    // Flows still in flight finish (or stop at their screen check) while the services live.
    QTest::qWait(30);
  }

  static AppConfig makeConfig(const LoopbackServer& s) {
    AppConfig c = AppConfig::fromBuildSettings();
    c.serverBaseUrl = s.baseUrl();
    return c;
  }

  EntryServices services() {
    EntryServices s{config,  clock, paths,   channel, activity, errors,
                    runtime, audio, proctor, updates, google,   tasks};
    s.environment = environment;
    return s;
  }

  // Builds the screen in a `windowSize` window and waits until it has been drawn.
  void show(std::optional<QString> initialToken = std::nullopt, EntryOptions options = {}) {
    options.overloadTick = overloadTick;
    window = std::make_unique<QWidget>();
    window->resize(windowSize);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    stack = new ui::OverlayStack(window.get());
    layout->addWidget(stack);
    EntryHooks hooks;
    hooks.openExamScreen = [this](ExamSession session) -> QCoro::Task<QVariant> {
      sessions.push_back(session);
      busyDuringExam.push_back(view && view->isBusy());
      if (examThrows) throw std::runtime_error("exam screen failed to open");
      auto* page = new QLabel(QStringLiteral("exam page"));
      examPage = page;
      co_return co_await stack->push(page);
    };
    hooks.openProblemReport = [this]() -> QCoro::Task<> {
      ++problemReports;
      co_return;
    };
    view = new EntryView(services(), std::move(hooks), std::move(initialToken), options);
    stack->setHome(view);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Becoming the active application refreshes the status once more; let that settle so
    // tests that change the host's answer see only their own refreshes.
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    ASSERT_TRUE(QTest::qWaitFor([this] { return host.count("isMultipleDisplaysConnected") > 0; }));
    QTest::qWait(50);
  }

  ui::DialogFrame* topDialog() const {
    return stack ? qobject_cast<ui::DialogFrame*>(stack->topContent()) : nullptr;
  }
  QString topDialogTitle() const {
    ui::DialogFrame* d = topDialog();
    return d ? d->titleLabel()->text() : QString();
  }
  bool waitForDialog(const QString& title, int timeoutMs = 5000) {
    return QTest::qWaitFor([&] { return topDialogTitle() == title; }, timeoutMs);
  }
  // The dialog's button with this text.
  ui::MaterialButton* button(const QString& text) const {
    if (ui::DialogFrame* d = topDialog()) {
      for (auto* b : d->findChildren<ui::MaterialButton*>())
        if (b->text() == text) return b;
    }
    return nullptr;
  }
  void click(QAbstractButton* b) {
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  }
  void clickDialogButton(const QString& text) {
    ui::MaterialButton* b = button(text);
    ASSERT_NE(b, nullptr) << text.toStdString() << " in " << topDialogTitle().toStdString();
    click(b);
  }
  QString dialogText() const {
    QStringList texts;
    if (ui::DialogFrame* d = topDialog()) {
      for (auto* l : d->findChildren<QLabel*>())
        if (!qobject_cast<ui::MarkedLabel*>(l->parentWidget())) texts << l->text();
      for (auto* m : d->findChildren<ui::MarkedLabel*>()) texts << m->text();
    }
    return texts.join('\n');
  }
  std::vector<std::string> resolvedCodes() {
    std::lock_guard lock(codesMutex);
    return codes;
  }
  int attempts() const {
    int n = 0;
    for (const ActivityLogEntry& e : activity.entries()) n += e.category == "EXAM_ATTEMPT";
    return n;
  }
  void script(ScriptedReply reply) {
    server.on("POST", kResolvePath, [this, reply](const RecordedRequest& r) {
      const nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
      std::lock_guard lock(codesMutex);
      if (body.is_object() && body.contains("code")) codes.push_back(body["code"]);
      return reply;
    });
  }
  static ScriptedReply sessionReply() {
    return ScriptedReply::json(
        200, R"({"success":true,"exam_url":"https://ujian.example.org/uts","title":"UTS IPA"})");
  }
  entry::PermissionChip* chip(const QString& label) const {
    return view->statusPanel()->chip(label);
  }

  TempDir dir;
  AppPaths paths;
  LoopbackServer server;
  LoopbackServer console;  // the proctor's console
  AppConfig config;
  FakeClock clock;
  QTimer tick;
  MessagePipe pipe;
  ScriptedHost host;
  std::vector<int> endedWith;
  SecurityChannel channel;
  ActivityLogger activity;
  ErrorReporterService errors;
  WebViewRuntimeService runtime;
  AudioService audio;
  ProctorLockService proctor;
  CountingUpdateChecker updates;
  SignedOutGoogleAccount google;
  UnawaitedTasks tasks;

  std::chrono::milliseconds overloadTick{15};
  std::mutex codesMutex;
  std::vector<std::string> codes;
  std::vector<ExamSession> sessions;
  std::vector<bool> busyDuringExam;
  bool examThrows = false;
  QPointer<QWidget> examPage;
  int problemReports = 0;

  QSize windowSize{1280, 800};
  std::unique_ptr<QWidget> window;
  QPointer<ui::OverlayStack> stack;
  QPointer<EntryView> view;
  EnvironmentMonitor* environment = nullptr;  // none: the environment monitor's checks are off
};

}  // namespace orv::test
