#include "app/core/services/security_channel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <optional>
#include <vector>

#include "app/core/services/error_log.h"
#include "app/tests/helpers/console_capture.h"
#include "orv/message_pipe.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;

// The host end of the channel: records every call and answers through `respond`, which
// may also keep the result to answer later (or never).
class FakeHost {
 public:
  using Responder = std::function<void(const MethodCall&, std::unique_ptr<MethodResult>)>;

  explicit FakeHost(BinaryMessenger& hostEnd) : channel_(hostEnd, kSecurityChannel) {
    channel_.setMethodCallHandler([this](const MethodCall& call, std::unique_ptr<MethodResult> r) {
      calls.push_back(call);
      if (respond) respond(call, std::move(r));
    });
  }

  void answerAll(MethodReply reply) {
    respond = [reply](const MethodCall&, std::unique_ptr<MethodResult> r) {
      switch (reply.kind) {
        case MethodReply::Kind::Success:
          r->success(reply.value);
          break;
        case MethodReply::Kind::Error:
          r->error(reply.errorCode, reply.errorMessage);
          break;
        case MethodReply::Kind::NotImplemented:
          r->notImplemented();
          break;
      }
    };
  }
  void neverAnswer() {
    respond = [this](const MethodCall&, std::unique_ptr<MethodResult> r) {
      held.push_back(std::move(r));
    };
  }
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.method);
    return out;
  }
  // Sends an event to the module and returns its reply.
  std::optional<MethodReply> sendEvent(const std::string& method, Value arguments) {
    std::optional<MethodReply> reply;
    channel_.invokeMethod(method, arguments, [&](const MethodReply& r) { reply = r; });
    return reply;
  }

  Responder respond;
  std::vector<MethodCall> calls;
  std::vector<std::unique_ptr<MethodResult>> held;

 private:
  MethodChannel channel_;
};

class SecurityChannelTest : public ::testing::Test {
 protected:
  SecurityChannelTest()
      : paths(dir.paths()),
        host(pipe.hostEnd()),
        channel(pipe.moduleEnd(), clock, paths,
                {[this](int code) {
                   exitCodes.push_back(code);
                   events.push_back("end");
                 },
                 [this]() -> QCoro::Task<> {
                   events.push_back("dispose");
                   co_return;
                 }}) {
    // Interleave the host's calls with the hooks in one record of what happened.
    host.respond = nullptr;
  }

  // Runs a task to its end, moving the fake clock over every pause it takes.
  template <typename T>
  std::optional<T> finish(QCoro::Task<T> task) {
    std::optional<T> result;
    // The closure must outlive the coroutine, so it is named rather than a temporary.
    auto body = [&]() -> QCoro::Task<> { result.emplace(co_await task); };
    auto runner = body();
    while (!result && clock.advanceToNextDeadline()) {
    }
    return result;
  }
  bool finish(QCoro::Task<> task) {
    bool done = false;
    auto body = [&]() -> QCoro::Task<> {
      co_await task;
      done = true;
    };
    auto runner = body();
    while (!done && clock.advanceToNextDeadline()) {
    }
    return done;
  }
  void recordHostCallsInEvents(MethodReply reply) {
    host.answerAll(reply);
    auto answer = host.respond;
    host.respond = [this, answer](const MethodCall& c, std::unique_ptr<MethodResult> r) {
      events.push_back(c.method);
      answer(c, std::move(r));
    };
  }
  QString overrideFile() const { return paths.machineFile(kProctorOverrideFile); }
  QString markerFile() const { return paths.machineFile(kSessionMarkerFile); }

  test::TempDir dir;
  AppPaths paths;
  FakeClock clock;
  MessagePipe pipe;
  FakeHost host;
  std::vector<int> exitCodes;
  std::vector<std::string> events;
  SecurityChannel channel;
};

struct BoolCase {
  const char* name;
  std::function<QCoro::Task<bool>(SecurityChannel&)> call;
  MethodReply reply;
  bool expected;
  QString consoleLine;  // empty: the operation prints nothing
};

TEST_F(SecurityChannelTest, BoolOperationsTurnEveryReplyIntoAValue) {
  auto enable = [](SecurityChannel& c) { return c.enableLockdown(); };
  auto disable = [](SecurityChannel& c) { return c.disableLockdown(); };
  auto displays = [](SecurityChannel& c) { return c.isMultipleDisplaysConnected(); };
  const MethodReply notImpl = MethodReply::notImplemented();
  const MethodReply error = MethodReply::error("E_DENIED", std::string("refused"));
  const std::vector<BoolCase> cases = {
      {"enable/true", enable, MethodReply::success(true), true, ""},
      {"enable/null", enable, MethodReply::success(Value()), true, ""},
      {"enable/false", enable, MethodReply::success(false), false, ""},
      {"enable/notImpl", enable, notImpl, true,
       "[SecurityChannel] Native plugin not implemented on this runner"},
      {"enable/error", enable, error, false,
       "[SecurityChannel] Error enabling lockdown: E_DENIED: refused"},
      {"enable/string", enable, MethodReply::success("yes"), false,
       "[SecurityChannel] Error enabling lockdown: unexpected reply value"},
      {"disable/null", disable, MethodReply::success(Value()), true, ""},
      {"disable/notImpl", disable, notImpl, true, ""},
      {"disable/error", disable, error, false,
       "[SecurityChannel] Error disabling lockdown: E_DENIED: refused"},
      {"displays/true", displays, MethodReply::success(true), true, ""},
      {"displays/null", displays, MethodReply::success(Value()), false, ""},
      {"displays/notImpl", displays, notImpl, false, ""},
      {"displays/error", displays, error, false, ""},
  };
  for (const BoolCase& c : cases) {
    SCOPED_TRACE(c.name);
    host.answerAll(c.reply);
    test::ConsoleCapture console;
    EXPECT_EQ(finish(c.call(channel)), c.expected);
    const QStringList lines = console.withPrefix("[SecurityChannel]");
    if (c.consoleLine.isEmpty()) {
      EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
    } else {
      EXPECT_EQ(lines, QStringList{c.consoleLine});
    }
  }
}

TEST_F(SecurityChannelTest, ForceMaximumVolumeLogsOnlyAFailure) {
  host.answerAll(MethodReply::success(true));
  {
    test::ConsoleCapture console;
    EXPECT_TRUE(finish(channel.forceMaximumVolume()));
    EXPECT_TRUE(console.withPrefix("[SecurityChannel]").isEmpty());
  }
  host.answerAll(MethodReply::notImplemented());
  test::ConsoleCapture console;
  EXPECT_TRUE(finish(channel.forceMaximumVolume()));
  EXPECT_EQ(console.withPrefix("[SecurityChannel]"),
            QStringList{"[SecurityChannel] Could not force max volume: not implemented"});
}

TEST_F(SecurityChannelTest, SetExitLockStateSendsTheLockedMap) {
  host.answerAll(MethodReply::error("E", std::nullopt));
  EXPECT_TRUE(finish(channel.setExitLockState(true)));
  EXPECT_TRUE(finish(channel.setExitLockState(false)));
  ASSERT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(host.calls[0].method, "setExitLockState");
  EXPECT_EQ(host.calls[0].arguments, Value(ValueMap{{Value("locked"), Value(true)}}));
  EXPECT_EQ(host.calls[1].arguments, Value(ValueMap{{Value("locked"), Value(false)}}));
}

TEST_F(SecurityChannelTest, OverrideIsWrittenByTheModuleOnlyWhenTheHostCallFails) {
  struct Case {
    const char* name;
    MethodReply reply;
    bool fallback;
  };
  const std::vector<Case> cases = {
      {"host wrote it", MethodReply::success(true), false},
      {"not implemented", MethodReply::notImplemented(), true},
      {"error", MethodReply::error("E_IO", std::string("disk")), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(overrideFile());
    ASSERT_TRUE(test::writeFile(markerFile(), R"({"code":"X1","updated_at":1})"));
    host.answerAll(c.reply);
    EXPECT_TRUE(finish(channel.writeProctorOverride()));
    if (c.fallback) {
      const QByteArray expected =
          "{\"override_until_ms\":" + QByteArray::number(clock.nowMs() + 600000) +
          ",\"reason\":\"updater_or_override\"}\n";
      EXPECT_EQ(test::readFile(overrideFile()), expected);
      EXPECT_FALSE(QFile::exists(markerFile()));
    } else {
      EXPECT_FALSE(QFile::exists(overrideFile()));
      EXPECT_TRUE(QFile::exists(markerFile()));
    }
  }
}

TEST_F(SecurityChannelTest, OverrideFallbackCreatesTheMachineFolder) {
  paths.machineDataDir = dir.file("not/yet/there");
  SecurityChannel fresh(pipe.moduleEnd(), clock, paths, {[](int) {}, nullptr});
  host.answerAll(MethodReply::notImplemented());
  EXPECT_TRUE(finish(fresh.writeProctorOverride()));
  EXPECT_TRUE(test::readFile(paths.machineFile(kProctorOverrideFile)).endsWith("\"}\n"));
}

// The host could not write the override and neither can the module: one error-log line.
TEST_F(SecurityChannelTest, AnOverrideNobodyCouldWriteIsReported) {
  class Errors final : public ErrorLog {
   public:
    QCoro::Task<> logError(QString, QString type, std::optional<QString>,
                           std::optional<nlohmann::ordered_json>) override {
      types.push_back(type);
      co_return;
    }
    std::vector<QString> types;
  } errors;
  channel.setErrorLog(&errors);
  host.answerAll(MethodReply::notImplemented());
  // A folder where the file belongs.
  ASSERT_TRUE(QDir().mkpath(paths.machineFile(kProctorOverrideFile)));
  EXPECT_TRUE(finish(channel.writeProctorOverride()));
  EXPECT_EQ(errors.types, std::vector<QString>{"MACHINE_FOLDER_WRITE"});
}

TEST_F(SecurityChannelTest, ExitAppWithAnsweringHostWaitsForTheHostToClose) {
  recordHostCallsInEvents(MethodReply::success(true));
  const qint64 start = clock.nowMs();
  EXPECT_TRUE(finish(channel.exitApp()));
  EXPECT_EQ(events, (std::vector<std::string>{"disableLockdown", "dispose", "exitApp", "end"}));
  EXPECT_EQ(clock.requestedSleeps(), (std::vector<std::chrono::milliseconds>{150ms, 2000ms}));
  EXPECT_EQ(clock.nowMs() - start, 2150);
  EXPECT_EQ(exitCodes, std::vector<int>{0});
  EXPECT_FALSE(QFile::exists(overrideFile()));
}

TEST_F(SecurityChannelTest, ExitAppWithoutHostEndsAtOnceAfterTheHostCall) {
  recordHostCallsInEvents(MethodReply::notImplemented());
  EXPECT_TRUE(finish(channel.exitApp()));
  EXPECT_EQ(events, (std::vector<std::string>{"disableLockdown", "dispose", "exitApp", "end"}));
  EXPECT_EQ(clock.requestedSleeps(), std::vector<std::chrono::milliseconds>{150ms});
  EXPECT_EQ(exitCodes, std::vector<int>{0});
}

TEST_F(SecurityChannelTest, EmergencyExitWritesTheOverrideBeforeReleasing) {
  recordHostCallsInEvents(MethodReply::notImplemented());
  EXPECT_TRUE(finish(channel.exitApp(/*emergencyOverride=*/true)));
  EXPECT_EQ(events, (std::vector<std::string>{"writeProctorOverride", "disableLockdown", "dispose",
                                              "exitApp", "end"}));
  EXPECT_TRUE(QFile::exists(overrideFile()));
}

TEST_F(SecurityChannelTest, ExitAppStillEndsWhenDisposingFails) {
  host.answerAll(MethodReply::success(true));
  channel.setWebViewRuntimeDisposer([]() -> QCoro::Task<> {
    throw std::runtime_error("runtime gone");
    co_return;
  });
  EXPECT_TRUE(finish(channel.exitApp()));
  EXPECT_EQ(host.methods(), std::vector<std::string>{"disableLockdown"});
  EXPECT_TRUE(clock.requestedSleeps().empty());
  EXPECT_EQ(exitCodes, std::vector<int>{0});
}

TEST_F(SecurityChannelTest, LaunchInstallerHandsThePathsToTheHost) {
  recordHostCallsInEvents(MethodReply::success(true));
  EXPECT_EQ(finish(channel.launchInstallerAndExit("C:/T/setup é.exe", "C:/T/update.log")), true);
  EXPECT_EQ(events, (std::vector<std::string>{"dispose", "launchInstallerAndExit", "end"}));
  EXPECT_EQ(clock.requestedSleeps(), (std::vector<std::chrono::milliseconds>{120ms, 2000ms}));
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0].arguments,
            Value(ValueMap{{Value("installerPath"), Value("C:/T/setup é.exe")},
                           {Value("logPath"), Value("C:/T/update.log")}}));
  EXPECT_EQ(exitCodes, std::vector<int>{0});
}

TEST_F(SecurityChannelTest, LaunchInstallerReportsFalseUnlessTheHostSaysTrue) {
  for (const MethodReply& reply :
       {MethodReply::success(false), MethodReply::success(Value()), MethodReply::notImplemented(),
        MethodReply::error("E", std::nullopt)}) {
    host.answerAll(reply);
    EXPECT_EQ(finish(channel.launchInstallerAndExit("a.exe", "a.log")), false);
  }
  EXPECT_TRUE(exitCodes.empty());
}

TEST_F(SecurityChannelTest, LocalAnswersNeverReachTheHost) {
  host.answerAll(MethodReply::success(true));
  EXPECT_EQ(finish(channel.playBeep("scan")), false);
  EXPECT_EQ(finish(channel.getBatteryLevel()), 100);
  EXPECT_EQ(finish(channel.isBluetoothEnabled()), false);
  EXPECT_EQ(finish(channel.isDndAccessGranted()), true);
  EXPECT_EQ(finish(channel.isHeadsetConnected()), false);
  EXPECT_EQ(finish(channel.isMultiWindowActive()), false);
  EXPECT_TRUE(finish(channel.openDndSettings()));
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(SecurityChannelTest, SilentHostBlocksOnlyTheCallsThatWaitForIt) {
  host.neverAnswer();
  std::optional<bool> locked;
  auto body = [&]() -> QCoro::Task<> { locked = co_await channel.enableLockdown(); };
  auto pending = body();
  EXPECT_FALSE(locked.has_value());

  EXPECT_EQ(finish(channel.getBatteryLevel()), 100);
  std::vector<QString> seen;
  channel.setSecurityEventHandler([&](const QString& m, const ValueMap&) { seen.push_back(m); });
  EXPECT_TRUE(host.sendEvent("onSecurityViolation", Value()).has_value());
  EXPECT_EQ(seen, std::vector<QString>{"onSecurityViolation"});

  // A late answer still completes the waiting call.
  ASSERT_EQ(host.held.size(), 1u);
  host.held[0]->success(true);
  EXPECT_EQ(locked, true);
}

TEST_F(SecurityChannelTest, EventsReachTheCurrentHandlerWithAMap) {
  std::vector<std::pair<QString, ValueMap>> first, second;
  channel.setSecurityEventHandler([&](const QString& m, const ValueMap& a) {
    first.push_back({m, a});
  });
  channel.setSecurityEventHandler([&](const QString& m, const ValueMap& a) {
    second.push_back({m, a});
  });

  const ValueMap reason{{Value("reason"), Value("Mencoba mengunci layar atau Ctrl+Alt+Del")}};
  for (const Value& args : {Value(reason), Value(), Value("text"), Value(ValueList{Value(1)})}) {
    const auto reply = host.sendEvent("onSecurityViolation", args);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, MethodReply::success(Value()));
  }
  EXPECT_TRUE(first.empty());
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second[0].second, reason);
  for (size_t i = 1; i < second.size(); ++i) EXPECT_TRUE(second[i].second.empty());

  channel.setSecurityEventHandler(nullptr);
  const auto reply = host.sendEvent("onPowerRestartAttempt", Value());
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply, MethodReply::success(Value()));
  EXPECT_EQ(second.size(), 4u);
}

// What the host took back reaches the activity handler only while no screen listens; an open
// exam gets it with its other host events.
TEST_F(SecurityChannelTest, LockdownActivityGoesToTheScreenOrElseToTheActivityHandler) {
  std::vector<std::pair<QString, QString>> logged;
  std::vector<QString> screen;
  channel.setLockdownActivityHandler([&](const QString& event, const QString& detail) {
    logged.push_back({event, detail});
  });
  const Value activity(ValueMap{{Value("event"), Value("WINDOW_ABOVE_LOWERED")},
                                {Value("detail"), Value("xterm: overlay")}});

  EXPECT_TRUE(host.sendEvent("onLockdownActivity", activity).has_value());
  EXPECT_TRUE(host.sendEvent("onSecurityViolation", Value()).has_value());
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], (std::pair<QString, QString>{"WINDOW_ABOVE_LOWERED", "xterm: overlay"}));

  channel.setSecurityEventHandler([&](const QString& m, const ValueMap&) { screen.push_back(m); });
  EXPECT_TRUE(host.sendEvent("onLockdownActivity", activity).has_value());
  EXPECT_EQ(logged.size(), 1u);
  EXPECT_EQ(screen, std::vector<QString>{"onLockdownActivity"});
}

TEST_F(SecurityChannelTest, HandlerMayClearItselfWhileRunning) {
  int calls = 0;
  channel.setSecurityEventHandler([&](const QString&, const ValueMap&) {
    ++calls;
    channel.setSecurityEventHandler(nullptr);
  });
  EXPECT_TRUE(host.sendEvent("onSecurityViolation", Value()).has_value());
  EXPECT_TRUE(host.sendEvent("onSecurityViolation", Value()).has_value());
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace orv
