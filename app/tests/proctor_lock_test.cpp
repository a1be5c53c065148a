#include "app/core/services/proctor_lock_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "app/core/services/activity_logger.h"
#include "app/core/services/error_log.h"
#include "app/core/services/security_channel.h"
#include "orv/message_pipe.h"
#include "tests/support/fake_clock.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;

constexpr qint64 kStart = 1767225600000;

// A port on loopback that refuses connections.
int closedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const int port = probe.serverPort();
  probe.close();
  return port;
}

// The exam server as the lock sees it: while up it answers every request with 200; while
// gone its port refuses connections, as a PC cut off from the network finds it.
class ExamServerStandIn {
 public:
  ExamServerStandIn() {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
          socket->readAll();
          socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        ++requests;
      }
    });
    server_.listen(QHostAddress::LocalHost, 0);
    port_ = server_.serverPort();
  }
  void setUp(bool up) {
    if (up && !server_.isListening()) ASSERT_TRUE(server_.listen(QHostAddress::LocalHost, port_));
    if (!up) server_.close();
  }
  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port_)); }
  int requests = 0;

 private:
  QTcpServer server_;
  quint16 port_ = 0;
};

class ProctorLockTest : public ::testing::Test {
 protected:
  ProctorLockTest()
      : paths(dir.paths()),
        clock(kStart),
        hostChannel(pipe.hostEnd(), kSecurityChannel),
        channel(pipe.moduleEnd(), clock, paths, {[](int) {}, nullptr}) {
    hostChannel.setMethodCallHandler(
        [this](const MethodCall& call, std::unique_ptr<MethodResult> r) {
          if (call.method == "setExitLockState")
            hostLocks.push_back(*call.arguments.boolAt("locked"));
          r->success(true);
        });
    server.on("GET", "/exit-lock", test::ScriptedReply::json(200, R"({"exit_lock":false})"));
  }

  void makeService(int port) {
    service = std::make_unique<ProctorLockService>(channel, clock, activity, paths, port,
                                                   examServer.url(), 42);
    QObject::connect(service.get(), &ProctorLockService::exitLockedChanged,
                     [this](bool locked) { signalled.push_back(locked); });
  }
  // Writes the state file with a modification time later than anything seen before.
  void writeState(const QByteArray& json) {
    const QString path = paths.machineFile(kProctorStateFile);
    ASSERT_TRUE(test::writeFile(path, json));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    stateTime =
        stateTime.isValid() ? stateTime.addSecs(10) : QDateTime::currentDateTime().addSecs(60);
    ASSERT_TRUE(f.setFileTime(stateTime, QFileDevice::FileModificationTime));
  }
  QByteArray stateWith(bool lock, qint64 updatedAt, const char* ip = "127.0.0.1") {
    return QByteArray(R"({"proctor_ip":")") + ip + R"(","exit_lock":)" + (lock ? "true" : "false") +
           R"(,"updated_at":)" + QByteArray::number(updatedAt) + "}";
  }
  // Ends the service; its pending poll wakes up, finds it gone and stops.
  void retire() {
    service.reset();
    while (clock.advanceToNextDeadline()) {
    }
  }
  Json stateFile() const {
    return Json::parse(test::readFile(paths.machineFile(kProctorStateFile)).toStdString(), nullptr,
                       false);
  }
  // Fires the pending poll timer and waits until the poll has finished and scheduled the next.
  void runPoll() {
    ASSERT_EQ(clock.sleeperCount(), 1u);
    clock.advanceToNextDeadline();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.sleeperCount() == 1; }, 5000));
  }

  test::TempDir dir;
  AppPaths paths;
  FakeClock clock;
  MessagePipe pipe;
  MethodChannel hostChannel;
  SecurityChannel channel;
  test::LoopbackServer server;  // the proctor's console
  ExamServerStandIn examServer;
  AppConfig config = AppConfig::fromBuildSettings();
  ActivityLogger activity{config, clock, paths};
  std::unique_ptr<ProctorLockService> service;
  std::vector<bool> hostLocks;
  std::vector<bool> signalled;
  QDateTime stateTime;
};

TEST_F(ProctorLockTest, WithoutStateFileNothingIsEverAsked) {
  makeService(server.port());
  service->start();
  service->start();
  for (int i = 0; i < 5; ++i) runPoll();
  EXPECT_EQ(server.requestCount("/exit-lock"), 0u);
  EXPECT_FALSE(service->exitLocked());
  EXPECT_EQ(hostLocks, std::vector<bool>{false}) << "told once at start";

  const auto& sleeps = clock.requestedSleeps();
  ASSERT_GE(sleeps.size(), 6u);
  EXPECT_EQ(sleeps[0], 500ms);
  for (size_t i = 1; i < sleeps.size(); ++i) {
    EXPECT_GE(sleeps[i], 5000ms);
    EXPECT_LE(sleeps[i], 8999ms);
  }
}

TEST_F(ProctorLockTest, FreshLockInTheFileHoldsUntilSixtySecondsWithoutContact) {
  for (const qint64 offset : {-30000, +10000}) {  // 30 s old, 10 s in the future
    SCOPED_TRACE(offset);
    hostLocks.clear();
    signalled.clear();
    const qint64 updated = clock.nowMs() + offset;
    writeState(stateWith(true, updated));
    makeService(closedPort());
    service->start();
    EXPECT_TRUE(service->exitLocked()) << "on at once, before any poll";
    while (clock.nowMs() < updated + 60000) {
      EXPECT_TRUE(service->exitLocked()) << "at " << clock.nowMs() - updated;
      runPoll();
    }
    // Released by the first failed poll at or after 60 s past the file's time.
    EXPECT_FALSE(service->exitLocked());
    EXPECT_LT(clock.nowMs() - (updated + 60000), 9000);
    EXPECT_EQ(hostLocks, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(signalled, (std::vector<bool>{true, false}));
    retire();
  }
}

TEST_F(ProctorLockTest, StateFileValuesThatLeaveTheLockOff) {
  const std::vector<std::pair<const char*, QByteArray>> cases = {
      {"61 s old", stateWith(true, kStart - 61000)},
      {"no updated_at", R"({"proctor_ip":"127.0.0.1","exit_lock":true})"},
      {"lock as string", R"({"proctor_ip":"127.0.0.1","exit_lock":"true","updated_at":)" +
                             QByteArray::number(kStart) + "}"},
      {"not an object", R"(["127.0.0.1",true])"},
      {"address nested far too deep",
       R"({"proctor_ip":)" + QByteArray(100000, '[') + QByteArray(100000, ']') +
           R"(,"exit_lock":true,"updated_at":)" + QByteArray::number(kStart) + "}"},
  };
  for (const auto& [name, json] : cases) {
    SCOPED_TRACE(name);
    hostLocks.clear();
    writeState(json);
    makeService(closedPort());
    service->start();
    EXPECT_FALSE(service->exitLocked());
    EXPECT_EQ(hostLocks, std::vector<bool>{false});
    retire();
  }
}

TEST_F(ProctorLockTest, ConsoleLockIsFollowedAndTheFileRewrittenEveryTwentyFiveSeconds) {
  server.on("GET", "/exit-lock", test::ScriptedReply::json(200, R"({"exit_lock":true})"));
  writeState(R"({"proctor_ip":" 127.0.0.1 "})");
  makeService(server.port());
  service->start();
  std::vector<qint64> writes;
  for (int i = 0; i < 25; ++i) {
    runPoll();
    const qint64 at = stateFile().value("updated_at", qint64(0));
    if (writes.empty() || writes.back() != at) writes.push_back(at);
  }
  EXPECT_TRUE(service->exitLocked());
  EXPECT_EQ(hostLocks, (std::vector<bool>{false, true})) << "told once per change";
  EXPECT_EQ(server.requests().front().path, "/exit-lock");
  ASSERT_GE(writes.size(), 3u);
  for (size_t i = 1; i < writes.size(); ++i) {
    EXPECT_GE(writes[i] - writes[i - 1], 25000);
    EXPECT_LT(writes[i] - writes[i - 1], 34000);
  }
  EXPECT_EQ(stateFile().dump(),
            Json::parse(R"({"proctor_ip":"127.0.0.1","exit_lock":true,"updated_at":)" +
                        std::to_string(writes.back()) + "}")
                .dump());

  server.on("GET", "/exit-lock", test::ScriptedReply::json(200, R"({"exit_lock":false})"));
  runPoll();
  EXPECT_FALSE(service->exitLocked());
  EXPECT_EQ(stateFile()["exit_lock"], false) << "a change is written at once";
  EXPECT_EQ(stateFile()["updated_at"], clock.nowMs());
  EXPECT_EQ(hostLocks, (std::vector<bool>{false, true, false}));
}

TEST_F(ProctorLockTest, WhatTheConsoleAnswersDecidesOrFailsThePoll) {
  struct Case {
    const char* name;
    test::ScriptedReply reply;
    bool lockedAfter;  // starting from a lock just confirmed by the console
  };
  const std::vector<Case> cases = {
      {"false", test::ScriptedReply::json(200, R"({"exit_lock":false})"), false},
      {"string true", test::ScriptedReply::json(200, R"({"exit_lock":"true"})"), false},
      {"key missing", test::ScriptedReply::json(200, R"({})"), false},
      {"array: failed poll", test::ScriptedReply::json(200, R"([{"exit_lock":false}])"), true},
      {"503: failed poll", test::ScriptedReply::json(503, R"({"exit_lock":false})"), true},
      {"not JSON typed: failed poll", test::ScriptedReply::text(200, R"({"exit_lock":false})"),
       true},
      {"dropped: failed poll", test::ScriptedReply::drop(), true},
  };
  writeState(R"({"proctor_ip":"127.0.0.1"})");
  makeService(server.port());
  service->start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.enqueue("GET", "/exit-lock", test::ScriptedReply::json(200, R"({"exit_lock":true})"));
    runPoll();
    ASSERT_TRUE(service->exitLocked());
    server.enqueue("GET", "/exit-lock", c.reply);
    runPoll();
    EXPECT_EQ(service->exitLocked(), c.lockedAfter);
  }
}

TEST_F(ProctorLockTest, NewAddressInTheFileIsPickedUp) {
  writeState(R"({"exit_lock":false})");
  makeService(server.port());
  service->start();
  runPoll();
  EXPECT_EQ(server.requestCount("/exit-lock"), 0u);
  writeState(R"({"proctor_ip":"127.0.0.1"})");
  runPoll();
  EXPECT_EQ(server.requestCount("/exit-lock"), 1u);
  // A null or blank address keeps the known one.
  writeState(R"({"proctor_ip":null})");
  runPoll();
  writeState(R"({"proctor_ip":"  "})");
  runPoll();
  EXPECT_EQ(server.requestCount("/exit-lock"), 3u);
}

TEST_F(ProctorLockTest, AddressCannotRedirectThePollElsewhere) {
  server.on("GET", "/evil", test::ScriptedReply::json(200, R"({"exit_lock":true})"));
  const QByteArray port = QByteArray::number(server.port());
  struct Case {
    QByteArray address;
    size_t requests;
  };
  for (const Case& c : {Case{"127.0.0.1", 1}, Case{"127.0.0.1:" + port + "/evil?", 0},
                        Case{"127.0.0.1/evil#", 0}, Case{"user@127.0.0.1", 0}}) {
    SCOPED_TRACE(c.address.toStdString());
    server.clearRequests();
    writeState(R"({"proctor_ip":")" + c.address + R"("})");
    makeService(server.port());
    service->start();
    runPoll();
    EXPECT_EQ(server.requests().size(), c.requests);
    if (c.requests) EXPECT_EQ(server.requests().front().path, "/exit-lock");
    EXPECT_FALSE(service->exitLocked());
    retire();
  }
}

TEST_F(ProctorLockTest, FalseInTheFileOrNoKnownAddressReleasesTheLockAtTheNextPoll) {
  const std::vector<std::tuple<const char*, QByteArray, QByteArray>> cases = {
      // console unreachable: only the file can release the lock before 60 s
      {"file turns false", stateWith(true, kStart), stateWith(false, kStart)},
      {"no address", R"({"exit_lock":true,"updated_at":)" + QByteArray::number(kStart) + "}", {}},
  };
  for (const auto& [name, first, second] : cases) {
    SCOPED_TRACE(name);
    hostLocks.clear();
    writeState(first);
    makeService(closedPort());
    service->start();
    ASSERT_TRUE(service->exitLocked());
    if (!second.isEmpty()) writeState(second);
    runPoll();
    EXPECT_FALSE(service->exitLocked());
    EXPECT_EQ(hostLocks, (std::vector<bool>{false, true, false}));
    retire();
  }
}

TEST_F(ProctorLockTest, LockFromTheConsoleFailsOpenSixtySecondsAfterTheLastContact) {
  server.on("GET", "/exit-lock", test::ScriptedReply::json(200, R"({"exit_lock":true})"));
  writeState(R"({"proctor_ip":"127.0.0.1"})");
  makeService(server.port());
  service->start();
  runPoll();
  ASSERT_TRUE(service->exitLocked());
  const qint64 contact = clock.nowMs();
  server.on("GET", "/exit-lock", test::ScriptedReply::json(503, R"({"exit_lock":true})"));
  while (clock.nowMs() < contact + 60000) {
    EXPECT_TRUE(service->exitLocked()) << "at " << clock.nowMs() - contact;
    runPoll();
  }
  EXPECT_FALSE(service->exitLocked());
  EXPECT_LT(clock.nowMs() - (contact + 60000), 9000);
  EXPECT_EQ(hostLocks, (std::vector<bool>{false, true, false}));
}

// The console's silence releases the lock only while the exam server still answers: a PC
// that reaches neither has been cut off, and keeps the lock until the console answers again.
TEST_F(ProctorLockTest, LockFailsOpenOnlyWhileTheExamServerAnswers) {
  struct Case {
    const char* name;
    bool serverUp;                        // while the console is gone
    std::optional<bool> consoleBackWith;  // both come back; the console answers this lock
    bool lockedAtEnd;
    int heldEntries;      // "the lock holds" in the activity log
    int failOpenEntries;  // "released without the console"
  };
  const Case cases[] = {
      {"console gone, server up: released", true, std::nullopt, false, 0, 1},
      {"both gone: held", false, std::nullopt, true, 1, 0},
      {"both back, console locks: held", false, true, true, 1, 0},
      {"both back, console unlocks: released", false, false, false, 1, 0},
  };
  const auto logged = [&](const char* category) {
    int n = 0;
    for (const auto& e : activity.entries()) n += e.category == category;
    return n;
  };
  const auto held = [&] { return logged("EXIT_LOCK_HELD"); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int heldBefore = held();
    const int failOpenBefore = logged("EXIT_LOCK_RELEASED");
    server.on("GET", "/exit-lock", test::ScriptedReply::json(200, R"({"exit_lock":true})"));
    examServer.setUp(true);
    writeState(R"({"proctor_ip":"127.0.0.1"})");
    makeService(server.port());
    service->start();
    runPoll();
    ASSERT_TRUE(service->exitLocked());
    const qint64 contact = clock.nowMs();

    server.on("GET", "/exit-lock", test::ScriptedReply::drop());
    if (!c.serverUp) examServer.setUp(false);
    while (clock.nowMs() < contact + 60000) {
      EXPECT_TRUE(service->exitLocked()) << "at " << clock.nowMs() - contact;
      runPoll();
    }
    if (c.serverUp) {
      EXPECT_FALSE(service->exitLocked()) << "released by the first poll after 60 s";
      EXPECT_LT(clock.nowMs() - (contact + 60000), 9000);
    } else {
      for (int i = 0; i < 20; ++i) runPoll();  // two more minutes and more
      EXPECT_TRUE(service->exitLocked());
    }
    if (c.consoleBackWith) {
      examServer.setUp(true);
      server.on("GET", "/exit-lock",
                test::ScriptedReply::json(
                    200, *c.consoleBackWith ? R"({"exit_lock":true})" : R"({"exit_lock":false})"));
      runPoll();
    }
    EXPECT_EQ(service->exitLocked(), c.lockedAtEnd);
    EXPECT_EQ(held() - heldBefore, c.heldEntries) << "said once, not at every poll";
    EXPECT_EQ(logged("EXIT_LOCK_RELEASED") - failOpenBefore, c.failOpenEntries);
    retire();
  }
}

// Counts what the service reports as failures.
class CountingErrorLog final : public ErrorLog {
 public:
  QCoro::Task<> logError(QString, QString type, std::optional<QString>,
                         std::optional<nlohmann::ordered_json>) override {
    types.push_back(type);
    co_return;
  }
  std::vector<QString> types;
};

TEST_F(ProctorLockTest, FailedStateFileWriteIsRetriedAtTheNextPoll) {
  server.on("GET", "/exit-lock", test::ScriptedReply::json(200, R"({"exit_lock":true})"));
  writeState(R"({"proctor_ip":"127.0.0.1"})");
  makeService(server.port());
  CountingErrorLog errors;
  service->setErrorLog(&errors);
  service->start();
  // A folder where the file belongs: the write fails, and says so once.
  const QString path = paths.machineFile(kProctorStateFile);
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QDir().mkpath(path));
  runPoll();
  runPoll();
  ASSERT_TRUE(service->exitLocked());
  ASSERT_TRUE(QFileInfo(path).isDir());
  EXPECT_EQ(errors.types, std::vector<QString>{"MACHINE_FOLDER_WRITE"});

  ASSERT_TRUE(QDir(path).removeRecursively());
  runPoll();  // 5 to 9 s later: within 25 s of the failed write, and written all the same
  EXPECT_EQ(stateFile()["exit_lock"], true);
  EXPECT_EQ(stateFile()["updated_at"], clock.nowMs());
}

}  // namespace
}  // namespace orv
