// The real host binary as a child process on the test's X server.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

#include "host/linux/tests/login_bus.h"
#include "tests/support/event_wait.h"
#include "tests/support/loopback_server.h"

#include <X11/Xlib.h>

#include "host/linux/tests/x11_window_events.h"
#undef None
#undef Bool
#undef KeyPress
#undef KeyRelease

namespace {

using orv::host::test::sendDeleteWindow;

const QString kBinary = QStringLiteral(ORV_HOST_BINARY);
const QString kTitle = QStringLiteral("Talvexor Exam Browser");

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(10000);
  return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The visible window of process `pid` with exactly our title, or 0. Other tests may have
// their own host running on the same display.
unsigned long findWindow(qint64 pid) {
  const QString out =
      run(QStringLiteral("xdotool"),
          {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
           QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
           QStringLiteral("^%1$").arg(kTitle)});
  const QStringList ids = out.split('\n', Qt::SkipEmptyParts);
  return ids.isEmpty() ? 0 : ids.first().toULong();
}

unsigned long waitForWindow(QProcess& host, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < timeoutMs && host.state() == QProcess::Running) {
    if (unsigned long id = findWindow(host.processId())) return id;
    QThread::msleep(100);
  }
  return 0;
}

QMap<QString, int> geometryOf(unsigned long id) {
  QMap<QString, int> g;
  const QString out =
      run(QStringLiteral("xdotool"),
          {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(id)});
  for (const QString& line : out.split('\n')) {
    const auto kv = line.split('=');
    if (kv.size() == 2) g[kv[0]] = kv[1].toInt();
  }
  return g;
}

class HostProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "runs under Xvfb";
    ASSERT_TRUE(tmp_.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp_.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), tmp_.filePath(QStringLiteral("share")));
    env.insert(QStringLiteral("ORV_TEST_MACHINE_DIR"), tmp_.filePath(QStringLiteral("machine")));
    host_.setProcessEnvironment(env);
  }
  void TearDown() override {
    if (host_.state() != QProcess::NotRunning) {
      host_.kill();
      host_.waitForFinished(5000);
    }
  }

  QTemporaryDir tmp_;
  QProcess host_;
};

// The page server is the exam server too: it resolves the exam URL to a session for its own
// page (a loopback URL no server knows is no exam).
void servesTheExam(orv::test::LoopbackServer& pages, QProcess& host) {
  pages.on(
      "POST", "/api/resolve-exam",
      orv::test::ScriptedReply::json(200, R"({"success":true,"exam_url":")" + pages.url("/ujian") +
                                              R"(","allowed_domains":["127.0.0.1"]})"));
  QProcessEnvironment env = host.processEnvironment();
  env.insert(QStringLiteral("ORV_TEST_SERVER_URL"), pages.baseUrl().toString());
  host.setProcessEnvironment(env);
}

TEST_F(HostProcess, WithoutTheModuleItSaysWhyOnOneLineAndExitsWithOne) {
  const QString copy = tmp_.filePath(QStringLiteral("orv_exam_browser"));
  ASSERT_TRUE(QFile::copy(kBinary, copy));
  host_.start(copy, {});
  ASSERT_TRUE(host_.waitForFinished(20000));
  EXPECT_EQ(host_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(host_.exitCode(), 1);
  const QString err = QString::fromLocal8Bit(host_.readAllStandardError());
  const QString expected = QStringLiteral("orv_exam_browser: cannot load application module %1: ")
                               .arg(tmp_.filePath(QStringLiteral("data/app.so")));
  EXPECT_TRUE(err.startsWith(expected)) << err.toStdString();
  EXPECT_EQ(err.trimmed().count('\n'), 0) << err.toStdString();
}

TEST_F(HostProcess, CoversThePrimaryScreenRefusesACloseRequestAndEndsOnTheMasterChord) {
  host_.start(kBinary, {QStringLiteral("--token=AB12")});
  ASSERT_TRUE(host_.waitForStarted(10000));
  const unsigned long id = waitForWindow(host_, 60000);
  ASSERT_NE(id, 0u) << host_.readAllStandardError().toStdString();

  const QStringList screen =
      run(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}).split(' ');
  ASSERT_EQ(screen.size(), 2);
  // Full screen arrives with the first frame; give it the time the start-up takes.
  QMap<QString, int> g;
  QElapsedTimer t;
  t.start();
  do {
    g = geometryOf(id);
    if (g.value("WIDTH") == screen[0].toInt() && g.value("HEIGHT") == screen[1].toInt()) break;
    QThread::msleep(100);
  } while (t.elapsed() < 20000);
  EXPECT_EQ(g.value("X"), 0);
  EXPECT_EQ(g.value("Y"), 0);
  EXPECT_EQ(g.value("WIDTH"), screen[0].toInt());
  EXPECT_EQ(g.value("HEIGHT"), screen[1].toInt());

  // Another client's close request leaves a locked host running; the master chord ends it.
  sendDeleteWindow(id);
  EXPECT_FALSE(host_.waitForFinished(1500));
  const QString master = QStringLiteral("ctrl+alt+shift+%1+%2")
                             .arg(QChar(ORV_CHORD_LETTER_1).toLower())
                             .arg(QChar(ORV_CHORD_LETTER_2).toLower());
  run(QStringLiteral("xdotool"), {QStringLiteral("key"), master});
  ASSERT_TRUE(host_.waitForFinished(20000));
  EXPECT_EQ(host_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(host_.exitCode(), 0) << host_.readAllStandardError().toStdString();
}

// The keyboard grab sees keys typed anywhere on the display; XTEST keys count as physical.
TEST_F(HostProcess, ChordsEndTheHostWithZeroAndSwallowedKeysNeverEndIt) {
  struct Case {
    const char* keys;
    bool ends;
  };
  const QString chord = QStringLiteral("ctrl+%1+%2")
                            .arg(QChar(ORV_CHORD_LETTER_1).toLower())
                            .arg(QChar(ORV_CHORD_LETTER_2).toLower());
  const QString master = QStringLiteral("ctrl+alt+shift+%1+%2")
                             .arg(QChar(ORV_CHORD_LETTER_1).toLower())
                             .arg(QChar(ORV_CHORD_LETTER_2).toLower());
  for (const QString& keys : {chord, master}) {
    SCOPED_TRACE(keys.toStdString());
    QProcess host;
    host.setProcessEnvironment(host_.processEnvironment());
    host.start(kBinary, {});
    ASSERT_TRUE(host.waitForStarted(10000));
    ASSERT_NE(waitForWindow(host, 60000), 0u);
    // Alt+Tab and Alt+F4 are swallowed: the host keeps running.
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+F4")});
    EXPECT_FALSE(host.waitForFinished(1500));
    QElapsedTimer t;
    t.start();
    // The grab comes with the first frame; keep pressing until it is in place.
    while (host.state() == QProcess::Running && t.elapsed() < 20000) {
      run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
      host.waitForFinished(500);
    }
    ASSERT_EQ(host.state(), QProcess::NotRunning);
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);
  }
}

TEST_F(HostProcess, TerminationStillEndsTheProcessBySignal) {
  host_.start(kBinary, {});
  ASSERT_TRUE(host_.waitForStarted(10000));
  ASSERT_NE(waitForWindow(host_, 60000), 0u);
  ::kill(pid_t(host_.processId()), SIGTERM);
  ASSERT_TRUE(host_.waitForFinished(20000));
  // The handler releases and re-raises: the parent sees a death by SIGTERM, not an exit.
  EXPECT_EQ(host_.exitStatus(), QProcess::CrashExit);
}

// A logind lock during an exam reaches the exam screen as a security event: the activity log
// gets its entry, with the host's reason.
TEST_F(HostProcess, ALogindLockDuringAnExamIsLoggedAsASecurityEvent) {
  orv::test::LoopbackServer pages;
  pages.on(
      "GET", "/ujian",
      orv::test::ScriptedReply::text(200, "<html><body><h1>Ujian</h1></body></html>", "text/html"));
  orv::host::test::PrivateBus bus(tmp_.path());
  ASSERT_FALSE(bus.address().isEmpty());
  orv::host::test::StandInLogin login(bus.address(), true);
  ASSERT_TRUE(login.serving());
  QProcessEnvironment env = host_.processEnvironment();
  env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
  host_.setProcessEnvironment(env);

  servesTheExam(pages, host_);
  host_.start(kBinary,
              {QStringLiteral("--token=%1").arg(QString::fromStdString(pages.url("/ujian")))});
  ASSERT_TRUE(host_.waitForStarted(10000));
  ASSERT_TRUE(login.waitForCall(QStringLiteral("GetSessionByPID"), 60000));
  ASSERT_TRUE(orv::test::spinUntil([&] { return pages.requestCount("/ujian") > 0; }, 90000))
      << host_.readAllStandardError().toStdString();
  orv::test::spinFor(2000);  // the exam screen is the receiver of host events once it shows

  login.sessionSignal(orv::host::test::kSessionPath, QStringLiteral("Lock"));
  const QString activity = tmp_.filePath(QStringLiteral("talvexor_activity_1hour.json"));
  QString text;
  const bool logged = orv::test::spinUntil(
      [&] {
        QFile f(activity);
        text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        return text.contains(QStringLiteral("SECURITY_EVENT")) &&
               text.contains(QStringLiteral("Mencoba mengunci layar atau Ctrl+Alt+Del"));
      },
      15000);
  EXPECT_TRUE(logged) << text.toStdString();
  // Counted and written to the error log as the siren is raised.
  QByteArray errorLog;
  EXPECT_TRUE(orv::test::spinUntil(
      [&] {
        QFile f(tmp_.filePath(QStringLiteral("talvexor_debugger_logs.json")));
        errorLog = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        return errorLog.contains("Pelanggaran keamanan ujian (Pelanggaran ke-1)");
      },
      5000))
      << errorLog.toStdString();
  EXPECT_EQ(host_.state(), QProcess::Running);
}

// Showing the exam page turns the kiosk window composited; the keyboard grab and the
// foreground guard must survive that, or keys and focus go to other clients mid-exam.
TEST_F(HostProcess, OnTheExamPageTheGrabAndTheGuardStillHold) {
  orv::test::LoopbackServer pages;
  pages.on("GET", "/ujian",
           orv::test::ScriptedReply::text(
               200,
               "<html><body><h1>Ujian</h1><script>addEventListener('load', () => "
               "fetch('/dimuat'))</script></body></html>",
               "text/html"));
  pages.on("GET", "/dimuat", orv::test::ScriptedReply::text(200, "ok"));
  servesTheExam(pages, host_);
  host_.start(kBinary,
              {QStringLiteral("--token=%1").arg(QString::fromStdString(pages.url("/ujian")))});
  ASSERT_TRUE(host_.waitForStarted(10000));
  ASSERT_TRUE(orv::test::spinUntil([&] { return pages.requestCount("/dimuat") > 0; }, 90000))
      << host_.readAllStandardError().toStdString();
  orv::test::spinFor(1000);

  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  // While the host holds the grab, no other client can take the keyboard.
  const int grab =
      XGrabKeyboard(d, DefaultRootWindow(d), True, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (grab == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
  EXPECT_EQ(grab, AlreadyGrabbed);

  // Another client takes the focus: the guard gives it back to the kiosk window.
  const Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 50, 50, 0, 0, 0);
  XMapRaised(d, other);
  XSync(d, False);
  orv::test::spinFor(300);
  XSetInputFocus(d, other, RevertToParent, CurrentTime);
  XSync(d, False);
  const unsigned long kiosk = findWindow(host_.processId());
  ASSERT_NE(kiosk, 0u);
  Window focus = 0;
  EXPECT_TRUE(orv::test::spinUntil(
      [&] {
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        return focus == kiosk;
      },
      5000))
      << "focus " << focus << ", kiosk " << kiosk;
  XDestroyWindow(d, other);
  XCloseDisplay(d);
}

}  // namespace
