// The host program with the stand-in module (no Qt, no key handling of its own): what the
// host alone does about session locks from logind, the key chords, the X server's own key
// actions on every way out, and the foreground under a real window manager.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>

#include "host/linux/tests/login_bus.h"
#include "tests/support/event_wait.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include "host/linux/tests/x11_window_events.h"
#undef None
#undef Bool
#undef KeyPress
#undef KeyRelease

namespace {

using orv::host::test::OtherClient;
using orv::host::test::sendDeleteWindow;
using orv::host::test::sendNetCloseWindow;

using orv::host::test::kSessionPath;
using orv::host::test::PrivateBus;
using orv::host::test::StandInLogin;
using orv::test::spinFor;
using orv::test::spinUntil;

const QString kHost = QStringLiteral(ORV_TESTBED_HOST);
const QString kTitle = QStringLiteral("Talvexor Exam Browser");
const QString kViolation = QStringLiteral(
    "event onSecurityViolation {\"reason\":\"Mencoba mengunci layar atau Ctrl+Alt+Del\"}");

QString exitChord() {
  return QStringLiteral("ctrl+%1+%2")
      .arg(QChar(ORV_CHORD_LETTER_1).toLower())
      .arg(QChar(ORV_CHORD_LETTER_2).toLower());
}

QString run(const QString& program, const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  p.waitForFinished(10000);
  return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Key actions of the server that leave the session: VT switching, the zap, the keypad's
// grab-breaking and video-mode actions, on one keyboard device (the core keyboard by default).
int serverKeyActions(const QString& display, unsigned device = XkbUseCoreKbd) {
  int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  Display* d =
      XkbOpenDisplay(display.toLocal8Bit().data(), &event, &error, &major, &minor, &opcode);
  if (!d) return -1;
  XkbDescPtr map = XkbGetMap(d, XkbKeySymsMask | XkbKeyActionsMask, device);
  if (!map) {
    XCloseDisplay(d);
    return -1;
  }
  int count = 0;
  for (int key = map->min_key_code; key <= map->max_key_code; ++key) {
    if (!XkbKeyHasActions(map, key)) continue;
    const XkbAction* actions = XkbKeyActionsPtr(map, key);
    for (int i = 0; i < XkbKeyNumActions(map, key); ++i) {
      const int type = actions[i].type;
      if (type == XkbSA_SwitchScreen || type == XkbSA_Terminate || type == XkbSA_XFree86Private)
        ++count;
    }
  }
  XkbFreeKeyboard(map, 0, True);
  XCloseDisplay(d);
  return count;
}

// One run of the test-bed host with a script for the stand-in module.
class HostRun {
 public:
  HostRun(const QTemporaryDir& tmp, const QStringList& script,
          std::function<void(QProcessEnvironment&)> adjust = {}) {
    const QString scriptPath = tmp.filePath(QStringLiteral("script.txt"));
    QFile f(scriptPath);
    if (f.open(QIODevice::WriteOnly)) f.write(script.join('\n').toUtf8() + '\n');
    logPath_ = tmp.filePath(QStringLiteral("module.log"));
    QFile::remove(logPath_);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORV_TEST_SCRIPT"), scriptPath);
    env.insert(QStringLiteral("ORV_TEST_LOG"), logPath_);
    env.insert(QStringLiteral("ORV_TEST_MACHINE_DIR"), tmp.filePath(QStringLiteral("machine")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), tmp.filePath(QStringLiteral("share")));
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
               QStringLiteral("unix:path=%1").arg(tmp.filePath(QStringLiteral("no-bus"))));
    env.remove(QStringLiteral("XDG_SESSION_ID"));
    // Qt's own warning about a missing runtime folder would be a second line on stderr.
    const QString runtime = tmp.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    if (adjust) adjust(env);
    display_ = env.value(QStringLiteral("DISPLAY"));
    env_ = env;
    process.setProcessEnvironment(env);
    process.start(kHost, {});
  }
  ~HostRun() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
    }
  }

  QString display() const { return display_; }
  QString log() const { return QString::fromUtf8(readAll(logPath_)); }
  int count(const QString& line) const { return log().split('\n').count(line); }
  QString xdotool(const QStringList& args) const { return run("xdotool", args, env_); }

  // The kiosk window, once the first frame has put the lockdown in force.
  unsigned long waitForLockdown(int timeoutMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs && process.state() != QProcess::NotRunning) {
      if (log().contains(QStringLiteral("\nframe\n")) && window_ == 0) {
        const QStringList ids =
            xdotool({"search", "--all", "--onlyvisible", "--pid",
                     QString::number(process.processId()), "--name", "^" + kTitle + "$"})
                .split('\n', Qt::SkipEmptyParts);
        if (!ids.isEmpty()) window_ = ids.first().toULong();
      }
      if (window_ != 0 && serverKeyActions(display_) == 0) return window_;
      spinFor(50);
    }
    return 0;
  }

  bool waitForLog(const QString& line, int times = 1, int timeoutMs = 10000) {
    return spinUntil([&] { return count(line) >= times; }, timeoutMs);
  }

  bool waitForEnd(int timeoutMs = 15000) {
    return process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs);
  }

  // Presses the keys until the host ends or the time is up.
  bool pressUntilEnded(const QString& keys, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (process.state() != QProcess::NotRunning && t.elapsed() < timeoutMs) {
      xdotool({"key", keys});
      process.waitForFinished(300);
    }
    return process.state() == QProcess::NotRunning;
  }

  QProcess process;

 private:
  QString logPath_;
  QString display_;
  QProcessEnvironment env_;
  unsigned long window_ = 0;
};

class HostLockdown : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "runs under Xvfb";
    ASSERT_TRUE(tmp_.isValid());
    serverActions_ = serverKeyActions(qEnvironmentVariable("DISPLAY"));
    ASSERT_GT(serverActions_, 0) << "the display's keymap has no server actions to switch off";
  }
  QString machineFile(const char* name) const {
    return tmp_.filePath(QStringLiteral("machine/%1").arg(QLatin1String(name)));
  }

  QTemporaryDir tmp_;
  int serverActions_ = 0;
};

// --- session lock reports ----------------------------------------------------------------

struct LookUp {
  const char* name;
  bool knowsPids;
  const char* sessionId;  // XDG_SESSION_ID, or null
};
void PrintTo(const LookUp& c, std::ostream* os) { *os << c.name; }

class SessionLockReports : public HostLockdown, public ::testing::WithParamInterface<LookUp> {};

TEST_P(SessionLockReports, LockShutdownAndLogOffSendTheViolationUnlockDoesNot) {
  PrivateBus bus(tmp_.path());
  ASSERT_FALSE(bus.address().isEmpty());
  StandInLogin login(bus.address(), GetParam().knowsPids);
  ASSERT_TRUE(login.serving());

  HostRun host(tmp_, {}, [&](QProcessEnvironment& env) {
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
    if (GetParam().sessionId)
      env.insert(QStringLiteral("XDG_SESSION_ID"), QString::fromLatin1(GetParam().sessionId));
  });
  ASSERT_NE(host.waitForLockdown(), 0u) << host.process.readAllStandardError().toStdString();
  const QString lastLookUp =
      GetParam().knowsPids ? QStringLiteral("GetSessionByPID") : QStringLiteral("GetSession 37");
  ASSERT_TRUE(login.waitForCall(lastLookUp)) << login.calls().join(", ").toStdString();
  spinFor(500);  // the host subscribes right after the answer

  login.sessionSignal(kSessionPath, QStringLiteral("Lock"));
  EXPECT_TRUE(host.waitForLog(kViolation, 1)) << host.log().toStdString();
  login.sessionSignal(kSessionPath, QStringLiteral("Unlock"));
  login.sessionSignal(QStringLiteral("/org/freedesktop/login1/session/_99"),
                      QStringLiteral("Lock"));
  login.prepareForShutdown(false);
  spinFor(1000);
  EXPECT_EQ(host.count(kViolation), 1) << host.log().toStdString();
  login.sessionRemoved(QStringLiteral("99"), QStringLiteral("/org/freedesktop/login1/session/_99"));
  spinFor(500);
  EXPECT_EQ(host.count(kViolation), 1) << "another session's removal";
  login.prepareForShutdown(true);
  EXPECT_TRUE(host.waitForLog(kViolation, 2)) << host.log().toStdString();
  login.sessionRemoved(orv::host::test::kSessionId, kSessionPath);  // log-off
  EXPECT_TRUE(host.waitForLog(kViolation, 3)) << host.log().toStdString();
  EXPECT_EQ(host.process.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Table, SessionLockReports,
                         ::testing::Values(LookUp{"by_pid", true, nullptr},
                                           LookUp{"by_session_id", false, "37"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostLockdown, WithoutSystemBusOrLogindItSaysSoOnceAndRunsOn) {
  PrivateBus emptyBus(tmp_.path());
  ASSERT_FALSE(emptyBus.address().isEmpty());
  for (const QString& address :
       {QStringLiteral("unix:path=%1").arg(tmp_.filePath(QStringLiteral("no-bus"))),
        emptyBus.address()}) {
    SCOPED_TRACE(address.toStdString());
    HostRun host(tmp_, {}, [&](QProcessEnvironment& env) {
      env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
    });
    ASSERT_NE(host.waitForLockdown(), 0u);
    QString err;
    const bool said = spinUntil(
        [&] {
          err += QString::fromLocal8Bit(host.process.readAllStandardError());
          return err.contains(QStringLiteral("session-lock reports are off"));
        },
        10000);
    EXPECT_TRUE(said) << err.toStdString();
    spinFor(1000);
    err += QString::fromLocal8Bit(host.process.readAllStandardError());
    EXPECT_EQ(err.count(QStringLiteral("session-lock reports are off")), 1) << err.toStdString();
    EXPECT_EQ(host.process.state(), QProcess::Running);
  }
}

// --- chords, exit paths, server keys ---------------------------------------------------------

// The proctor's exit lock and an open exam that asks for an exit code each close the exit
// chord: it is swallowed, the module is told, and the host runs on until the flag goes.
TEST_F(HostLockdown, ExitChordIsSwallowedWhileClosedAndEndsTheHostOnceOpen) {
  const struct {
    const char* method;
    const char* key;
  } flags[] = {{"setExitLockState", "locked"}, {"setExitCodeRequired", "required"}};
  for (const auto& f : flags) {
    SCOPED_TRACE(f.method);
    const QString method = QString::fromLatin1(f.method);
    const QString call = QStringLiteral("call ") + method + QStringLiteral(" {\"") +
                         QString::fromLatin1(f.key) + QStringLiteral("\":");
    const QString open = tmp_.filePath(QStringLiteral("open-") + method);
    HostRun host(tmp_, {QStringLiteral("marker"), call + QStringLiteral("true}"),
                        QStringLiteral("wait_file ") + open, call + QStringLiteral("false}")});
    ASSERT_NE(host.waitForLockdown(), 0u);
    const QString set = QStringLiteral("reply ") + method + QStringLiteral(" success true");
    ASSERT_TRUE(host.waitForLog(set, 1));

    EXPECT_FALSE(host.pressUntilEnded(exitChord(), 2000)) << "the closed chord ended the host";
    EXPECT_FALSE(QFile::exists(machineFile("proctor_override.json")));
    EXPECT_TRUE(QFile::exists(machineFile("active_session.json")));
    EXPECT_TRUE(host.waitForLog(QStringLiteral("event onExitChordRefused {}")))
        << host.log().toStdString();

    QFile(open).open(QIODevice::WriteOnly);
    ASSERT_TRUE(host.waitForLog(set, 2));
    ASSERT_TRUE(host.pressUntilEnded(exitChord(), 10000));
    EXPECT_EQ(host.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.process.exitCode(), 0);
    EXPECT_TRUE(
        readAll(machineFile("proctor_override.json")).contains("\"reason\":\"master_hotkey\"}\n"));
    EXPECT_FALSE(QFile::exists(machineFile("active_session.json")));
    QFile::remove(machineFile("proctor_override.json"));
  }
}

struct WayOut {
  const char* name;
  // The module's last step, run once the test creates the go file.
  const char* moduleStep;
  std::function<void(HostRun&, unsigned long window, const QString& goFile)> take;
  QProcess::ExitStatus status;
  int code;  // exit code, or the signal that ended the host
};
void PrintTo(const WayOut& c, std::ostream* os) { *os << c.name; }

class ServerKeys : public HostLockdown, public ::testing::WithParamInterface<WayOut> {};

TEST_P(ServerKeys, OffWhileLockedAndBackAfterTheWayOut) {
  const QString crashFile = tmp_.filePath(QStringLiteral("go"));
  HostRun host(
      tmp_, {QStringLiteral("wait_file ") + crashFile, QString::fromLatin1(GetParam().moduleStep)});
  const unsigned long window = host.waitForLockdown();
  ASSERT_NE(window, 0u) << "server keys stay on: " << serverKeyActions(host.display());

  GetParam().take(host, window, crashFile);
  ASSERT_TRUE(host.waitForEnd());
  EXPECT_EQ(host.process.exitStatus(), GetParam().status);
  EXPECT_EQ(host.process.exitCode(), GetParam().code);
  EXPECT_TRUE(spinUntil([&] { return serverKeyActions(host.display()) == serverActions_; }, 5000))
      << serverKeyActions(host.display()) << " of " << serverActions_;
}

WayOut bySignal(const char* name, int sig) {
  return {name, "crash",
          [sig](HostRun& h, unsigned long, const QString&) {
            ::kill(pid_t(h.process.processId()), sig);
          },
          QProcess::CrashExit, sig};
}

const WayOut kWaysOut[] = {
    {"module_exit_app", "call exitApp",
     [](HostRun&, unsigned long, const QString& go) { QFile(go).open(QIODevice::WriteOnly); },
     QProcess::NormalExit, 0},
    {"exit_chord", "crash",
     [](HostRun& h, unsigned long, const QString&) { h.pressUntilEnded(exitChord(), 10000); },
     QProcess::NormalExit, 0},
    bySignal("sigterm", SIGTERM),
    bySignal("sigint", SIGINT),
    bySignal("sigkill", SIGKILL),
    {"module_crash", "crash",
     [](HostRun&, unsigned long, const QString& crash) { QFile(crash).open(QIODevice::WriteOnly); },
     QProcess::CrashExit, SIGSEGV},
};

INSTANTIATE_TEST_SUITE_P(Table, ServerKeys, ::testing::ValuesIn(kWaysOut),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostLockdown, WindowCreationFailingExitsWithOneOnOneLine) {
  HostRun host(tmp_, {}, [](QProcessEnvironment& env) {
    env.insert(QStringLiteral("ORV_TEST_NO_ENGINE"), QStringLiteral("1"));
  });
  ASSERT_TRUE(host.waitForEnd());
  EXPECT_EQ(host.process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(host.process.exitCode(), 1);
  const QString err = QString::fromLocal8Bit(host.process.readAllStandardError()).trimmed();
  EXPECT_EQ(err, QStringLiteral("orv_exam_browser: the application engine cannot be created"));
  // They went off before the window: the helper puts them back once the host has gone.
  EXPECT_TRUE(spinUntil([&] { return serverKeyActions(host.display()) == serverActions_; }, 5000))
      << serverKeyActions(host.display()) << " of " << serverActions_;
}

// --- the foreground under a window manager ----------------------------------------------------

// A display of this test alone with openbox on it, so raising and Alt+Tab touch no other
// suite's windows.
class WindowManagerDisplay {
 public:
  WindowManagerDisplay() {
    for (int n = 160; n < 200 && name_.isEmpty(); ++n) {
      const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
      if (QFile::exists(socket) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) continue;
      xvfb_.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), "-screen", "0",
                                           "1024x768x24", "-nolisten", "tcp", "-ac", "-noreset"});
      const bool up = spinUntil(
          [&] { return QFile::exists(socket) || xvfb_.state() == QProcess::NotRunning; }, 10000);
      // The lock names the server that won the number: another run may have started one on
      // it meanwhile, and ours then ends.
      const qint64 owner = QString::fromLatin1(readAll(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                               .trimmed()
                               .toLongLong();
      if (up && xvfb_.state() == QProcess::Running && owner == xvfb_.processId()) {
        name_ = QStringLiteral(":%1").arg(n);
        break;
      }
      failures_ += QString::fromLocal8Bit(xvfb_.readAllStandardError()).right(300);
      xvfb_.kill();
      xvfb_.waitForFinished(3000);
    }
    if (name_.isEmpty()) return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name_);
    wm_.setProcessEnvironment(env);
    wm_.start(QStringLiteral("openbox"), {});
    ready_ = spinUntil(
        [&] {
          return run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, env).contains("window id");
        },
        30000);
    if (!ready_) failures_ += QString::fromLocal8Bit(wm_.readAllStandardError()).right(500);
  }
  ~WindowManagerDisplay() {
    for (QProcess* p : {&wm_, &xvfb_}) {
      p->terminate();
      if (!p->waitForFinished(3000)) p->kill();
    }
  }
  bool ready() const { return ready_; }
  QString name() const { return name_; }
  QString failures() const { return failures_; }

 private:
  QProcess xvfb_;
  QProcess wm_;
  QString name_;
  QString failures_;
  bool ready_ = false;
};

TEST_F(HostLockdown, UnderAWindowManagerTheKioskTakesTheFrontBackAndAltTabStaysIn) {
  WindowManagerDisplay display;
  ASSERT_TRUE(display.ready()) << "Xvfb with openbox: " << display.failures().toStdString();
  const QString release = tmp_.filePath(QStringLiteral("release"));
  HostRun host(tmp_,
               {QStringLiteral("wait_file ") + release, QStringLiteral("call disableLockdown")},
               [&](QProcessEnvironment& env) { env.insert("DISPLAY", display.name()); });
  const unsigned long kiosk = host.waitForLockdown();
  ASSERT_NE(kiosk, 0u);
  const QString kioskId = QString::number(kiosk);
  ASSERT_TRUE(spinUntil([&] { return host.xdotool({"getactivewindow"}) == kioskId; }, 5000));

  QProcess other;
  QProcessEnvironment otherEnv = QProcessEnvironment::systemEnvironment();
  otherEnv.insert("DISPLAY", display.name());
  other.setProcessEnvironment(otherEnv);
  other.start(QStringLiteral("xmessage"), {"-geometry", "300x100+20+20", "other client"});
  QString otherId;
  ASSERT_TRUE(spinUntil(
      [&] {
        otherId = host.xdotool({"search", "--onlyvisible", "--pid",
                                QString::number(other.processId()), "--class", "Xmessage"})
                      .section('\n', 0, 0);
        return !otherId.isEmpty();
      },
      10000));

  auto activeAfter = [&](int ms) {
    spinFor(ms);
    return host.xdotool({"getactivewindow"});
  };
  // Raised and focused over the kiosk: taken back within 400 ms.
  host.xdotool({"windowraise", otherId});
  host.xdotool({"windowactivate", otherId});
  EXPECT_EQ(activeAfter(400), kioskId);
  // Alt+Tab goes to the kiosk's keyboard grab, not to the window manager's switcher.
  host.xdotool({"key", "alt+Tab"});
  EXPECT_EQ(activeAfter(400), kioskId);

  // Released, the other client keeps the front: the take-back above was the lockdown's.
  QFile(release).open(QIODevice::WriteOnly);
  ASSERT_TRUE(host.waitForLog(QStringLiteral("reply disableLockdown success true")));
  host.xdotool({"windowactivate", otherId});
  EXPECT_EQ(activeAfter(600), otherId);

  other.kill();
  other.waitForFinished(3000);
}

// --- the window itself: map, desktop, stacking, close requests, new keyboards ------------------

QString activity(const char* event) {
  return QStringLiteral("event onLockdownActivity {\"event\":\"%1\"").arg(QLatin1String(event));
}
int countContaining(const QString& log, const QString& part) {
  const QStringList lines = log.split('\n');
  return int(std::count_if(lines.begin(), lines.end(),
                           [&](const QString& line) { return line.contains(part); }));
}

// A display for one case: openbox on a display of its own, or the suite's bare display.
class CaseDisplay {
 public:
  explicit CaseDisplay(bool withWindowManager) {
    if (withWindowManager) wm_ = std::make_unique<WindowManagerDisplay>();
  }
  bool ready() const { return !wm_ || wm_->ready(); }
  QString name() const { return wm_ ? wm_->name() : qEnvironmentVariable("DISPLAY"); }
  QString failures() const { return wm_ ? wm_->failures() : QString(); }

 private:
  std::unique_ptr<WindowManagerDisplay> wm_;
};

struct Loss {
  const char* name;
  bool withWindowManager;
  QStringList xdotool;  // what the student or another client does; %1 is the kiosk
  const char* event;    // the activity entry, or null where nothing may happen at all
};
void PrintTo(const Loss& c, std::ostream* os) { *os << c.name; }

class KioskHold : public HostLockdown, public ::testing::WithParamInterface<Loss> {};

TEST_P(KioskHold, TheKioskStaysMappedOnTheDesktopAndHoldsBothGrabs) {
  CaseDisplay display(GetParam().withWindowManager);
  ASSERT_TRUE(display.ready()) << display.failures().toStdString();
  HostRun host(tmp_, {}, [&](QProcessEnvironment& env) { env.insert("DISPLAY", display.name()); });
  const unsigned long kiosk = host.waitForLockdown();
  ASSERT_NE(kiosk, 0u);
  OtherClient other(display.name().toLocal8Bit().constData());
  ASSERT_TRUE(other.connected());
  const long desktop = other.currentDesktop();
  ASSERT_TRUE(spinUntil([&] { return !other.canGrabPointer(); }, 5000)) << "the pointer grab";

  host.xdotool({"mousemove", "400", "300"});
  QStringList args;
  for (const QString& a : GetParam().xdotool) args << a.arg(kiosk);
  host.xdotool(args);

  EXPECT_TRUE(spinUntil(
      [&] {
        return other.viewable(kiosk) && other.currentDesktop() == desktop &&
               !other.canGrabKeyboard() && !other.canGrabPointer();
      },
      2000))
      << "viewable " << other.viewable(kiosk) << ", desktop " << other.currentDesktop();
  spinFor(600);
  const QString log = host.log();
  if (GetParam().event) {
    EXPECT_EQ(countContaining(log, activity(GetParam().event)), 1) << log.toStdString();
  } else {
    EXPECT_EQ(countContaining(log, QStringLiteral("onLockdownActivity")), 0) << log.toStdString();
  }
  EXPECT_EQ(countContaining(log, QStringLiteral("onSecurityViolation")), 0);
  EXPECT_EQ(host.process.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KioskHold,
    ::testing::Values(
        // openbox switches the desktop on Alt+wheel over a window: the binding never fires.
        Loss{"alt_wheel_under_openbox",
             true,
             {"keydown", "alt", "click", "5", "click", "5", "click", "4", "keyup", "alt"},
             nullptr},
        Loss{
            "another_client_switches_the_desktop", true, {"set_desktop", "2"}, "WORKSPACE_CHANGED"},
        Loss{"another_client_minimises_it", true, {"windowminimize", "%1"}, "WINDOW_ICONIFIED"},
        Loss{"another_client_unmaps_it_under_openbox",
             true,
             {"windowunmap", "%1"},
             "WINDOW_UNMAPPED"},
        Loss{"another_client_unmaps_it_without_window_manager",
             false,
             {"windowunmap", "%1"},
             "WINDOW_UNMAPPED"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DisplayKind {
  const char* name;
  bool withWindowManager;
};
void PrintTo(const DisplayKind& c, std::ostream* os) { *os << c.name; }
const auto kDisplays = ::testing::Values(DisplayKind{"without_window_manager", false},
                                         DisplayKind{"under_openbox", true});

class Overlays : public HostLockdown, public ::testing::WithParamInterface<DisplayKind> {};

TEST_P(Overlays, AnotherClientsOverrideRedirectWindowIsLoweredAgainAndReportedOnce) {
  CaseDisplay display(GetParam().withWindowManager);
  ASSERT_TRUE(display.ready()) << display.failures().toStdString();
  HostRun host(tmp_, {}, [&](QProcessEnvironment& env) { env.insert("DISPLAY", display.name()); });
  const unsigned long kiosk = host.waitForLockdown();
  ASSERT_NE(kiosk, 0u);
  OtherClient other(display.name().toLocal8Bit().constData());
  ASSERT_TRUE(other.connected());

  const unsigned long overlay = other.showOverlay();
  const QString id = QStringLiteral("0x%1").arg(overlay, 0, 16);
  // Five guard ticks at most: a loaded machine may delay one.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    if (round > 0) other.raise(overlay);
    EXPECT_TRUE(spinUntil([&] { return other.stackedBelow(overlay, kiosk); }, 1000));
  }
  spinFor(400);
  const QString log = host.log();
  EXPECT_EQ(countContaining(log, activity("WINDOW_ABOVE_LOWERED") + ",\"detail\":\"" + id), 1)
      << log.toStdString();
  EXPECT_EQ(countContaining(log, QStringLiteral("onSecurityViolation")), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Overlays, kDisplays,
                         [](const auto& info) { return std::string(info.param.name); });

struct CloseRequest {
  const char* name;
  bool withWindowManager;
  void (*send)(unsigned long window, const char* display);
};
void PrintTo(const CloseRequest& c, std::ostream* os) { *os << c.name; }

class CloseRequests : public HostLockdown, public ::testing::WithParamInterface<CloseRequest> {};

TEST_P(CloseRequests, AreRefusedWhileLockedAndEndTheHostOnceReleased) {
  CaseDisplay display(GetParam().withWindowManager);
  ASSERT_TRUE(display.ready()) << display.failures().toStdString();
  const QString release = tmp_.filePath(QStringLiteral("release"));
  HostRun host(tmp_,
               {QStringLiteral("wait_file ") + release, QStringLiteral("call disableLockdown")},
               [&](QProcessEnvironment& env) { env.insert("DISPLAY", display.name()); });
  const unsigned long kiosk = host.waitForLockdown();
  ASSERT_NE(kiosk, 0u);
  const QByteArray name = display.name().toLocal8Bit();

  GetParam().send(kiosk, name.constData());
  EXPECT_TRUE(spinUntil([&] { return host.log().contains(activity("CLOSE_REFUSED")); }, 5000))
      << host.log().toStdString();
  EXPECT_FALSE(host.process.waitForFinished(1000)) << "a close request ended a locked host";

  QFile(release).open(QIODevice::WriteOnly);
  ASSERT_TRUE(host.waitForLog(QStringLiteral("reply disableLockdown success true")));
  GetParam().send(kiosk, name.constData());
  ASSERT_TRUE(host.waitForEnd());
  EXPECT_EQ(host.process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(host.process.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, CloseRequests,
                         ::testing::Values(CloseRequest{"wm_delete_window_sent_directly", false,
                                                        [](unsigned long w, const char* d) {
                                                          sendDeleteWindow(w, d);
                                                        }},
                                           CloseRequest{"net_close_window_through_openbox", true,
                                                        [](unsigned long w, const char* d) {
                                                          sendNetCloseWindow(w, d);
                                                        }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A master keyboard pair of its own (xinput create-master), removed again at the end.
class ExtraKeyboard {
 public:
  explicit ExtraKeyboard(const QString& display) {
    env_.insert(QStringLiteral("DISPLAY"), display);
    run("xinput", {"create-master", kName}, env_);
    master_ = run("xinput", {"list", "--id-only", QStringLiteral("%1 keyboard").arg(kName)}, env_)
                  .toUInt();
    slave_ =
        run("xinput", {"list", "--id-only", QStringLiteral("%1 XTEST keyboard").arg(kName)}, env_)
            .toUInt();
  }
  ~ExtraKeyboard() {
    run("xinput", {"remove-master", QStringLiteral("%1 pointer").arg(kName)}, env_);
  }
  std::vector<unsigned> devices() const { return {master_, slave_}; }
  bool made() const { return master_ != 0 && slave_ != 0; }

 private:
  static constexpr char kName[] = "OrvExtra";
  QProcessEnvironment env_ = QProcessEnvironment::systemEnvironment();
  unsigned master_ = 0, slave_ = 0;
};

struct KeyboardArrival {
  const char* name;
  bool beforeTheHost;
};
void PrintTo(const KeyboardArrival& c, std::ostream* os) { *os << c.name; }

class NewKeyboards : public HostLockdown, public ::testing::WithParamInterface<KeyboardArrival> {};

TEST_P(NewKeyboards, LoseTheirServerActionsWhileLockedAndGetThemBackAfter) {
  const QString display = qEnvironmentVariable("DISPLAY");
  std::unique_ptr<ExtraKeyboard> extra;
  if (GetParam().beforeTheHost) extra = std::make_unique<ExtraKeyboard>(display);
  HostRun host(tmp_, {});
  ASSERT_NE(host.waitForLockdown(), 0u);
  if (!extra) extra = std::make_unique<ExtraKeyboard>(display);
  ASSERT_TRUE(extra->made()) << "xinput create-master";

  for (unsigned device : extra->devices()) {
    SCOPED_TRACE(device);
    EXPECT_TRUE(spinUntil([&] { return serverKeyActions(display, device) == 0; }, 5000))
        << serverKeyActions(display, device);
  }
  ::kill(pid_t(host.process.processId()), SIGTERM);
  ASSERT_TRUE(host.waitForEnd());
  for (unsigned device : extra->devices()) {
    SCOPED_TRACE(device);
    EXPECT_TRUE(
        spinUntil([&] { return serverKeyActions(display, device) == serverActions_; }, 5000))
        << serverKeyActions(display, device) << " of " << serverActions_;
  }
  EXPECT_TRUE(spinUntil([&] { return serverKeyActions(display) == serverActions_; }, 5000));
}

INSTANTIATE_TEST_SUITE_P(Table, NewKeyboards,
                         ::testing::Values(KeyboardArrival{"present_at_start", true},
                                           KeyboardArrival{"added_while_locked", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
