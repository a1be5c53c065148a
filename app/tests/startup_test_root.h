// A composition root for start-up tests: temporary folders, a fake clock moved to the next
// deadline every millisecond, no web runtime, silent players, a scripted host on the other
// end of the channel, and a proctor console on loopback.
#pragma once

#include <QTest>
#include <QTimer>

#include "app/main/app_root.h"
#include "app/tests/entry_test_fixture.h"

namespace orv::test {

class StartupRoot {
 public:
  StartupRoot() : paths_(dir_.paths()), config_(makeConfig()), host(pipe_.hostEnd()) {
    auto fake = std::make_unique<FakeClock>();
    clock = fake.get();
    AppRoot::Overrides o;
    o.clock = std::move(fake);
    o.webEngine = noWebRuntime();
    o.audioPlayers = [](const QString& id) { return std::make_unique<SilentAudioPlayer>(id); };
    o.channelHooks.endProcess = [this](int code) { endedWith.push_back(code); };
    root = std::make_unique<AppRoot>(config_, paths_, pipe_.moduleEnd(), std::move(o));
    tick_.setInterval(1);
    QObject::connect(&tick_, &QTimer::timeout, [this] { clock->advanceToNextDeadline(); });
    tick_.start();
  }

  // The proctor's console locks the exit; the state file makes it known at once.
  void lockExit() {
    console.on("GET", "/exit-lock", ScriptedReply::json(200, R"({"exit_lock":true})"));
    const std::string state = R"({"proctor_ip":"127.0.0.1","exit_lock":true,"updated_at":)" +
                              std::to_string(clock->nowMs()) + "}";
    ASSERT_TRUE(writeFile(paths_.machineFile(kProctorStateFile), QByteArray::fromStdString(state)));
    root->proctorLock().start();
    ASSERT_TRUE(root->proctorLock().exitLocked());
  }

  const AppPaths& paths() const { return paths_; }

 private:
  AppConfig makeConfig() {
    AppConfig c = AppConfig::fromBuildSettings();
    c.serverBaseUrl = server.baseUrl();
    c.proctorPort = console.port();
    return c;
  }

  TempDir dir_;
  AppPaths paths_;

 public:
  LoopbackServer server;
  LoopbackServer console;

 private:
  AppConfig config_;
  MessagePipe pipe_;
  QTimer tick_;

 public:
  ScriptedHost host;
  FakeClock* clock = nullptr;
  std::vector<int> endedWith;
  std::unique_ptr<AppRoot> root;
};

}  // namespace orv::test
