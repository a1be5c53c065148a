#include "tests/e2e/exam_world.h"

#include <X11/Xlib.h>
#include <algorithm>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

namespace orv::e2e {

namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A port nobody listens on right now; the dev server takes it a moment later.
int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

}  // namespace

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

ExamWorld::ExamWorld() : paths_(root_.paths()) {}

ExamWorld::~ExamWorld() {
  programs_.clear();
  other_.reset();
  browser_.reset();
  server_.reset();
  windowManager_.reset();
  xserver_.reset();
}

std::string ExamWorld::_path(const char* name) const {
  return root_.file(QString::fromLatin1(name)).toStdString();
}

bool ExamWorld::_fail(std::string why) {
  error_ = std::move(why);
  return false;
}

Environment ExamWorld::_display() const { return {{"DISPLAY", display_}}; }

bool ExamWorld::startDesktop() {
  // Xvfb picks a free display number itself and writes it to the pipe.
  int fds[2];
  if (::pipe(fds) != 0) return _fail("pipe failed");
  xserver_ = ChildProcess::start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                  "1280x800x24", "-nolisten", "tcp", "-ac", "-noreset"},
                                 {}, _path("xvfb.log"), fds[1]);
  ::close(fds[1]);
  std::string number;
  char c = 0;
  while (xserver_ && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (number.empty()) return _fail("Xvfb did not start: " + readText(_path("xvfb.log")));
  display_ = ":" + number;
  windowManager_ = ChildProcess::start({"openbox"}, _display(), _path("openbox.log"));
  // openbox owns the screen's WM selection once it manages windows.
  const bool managed = waitUntil(
      [&] {
        return runProgram({"sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window"},
                          _display()) == 0;
      },
      10s);
  if (!managed) return _fail("openbox did not start: " + readText(_path("openbox.log")));
  return true;
}

bool ExamWorld::startServer(const std::vector<std::string>& extraArgs, bool withProctor) {
  if (withProctor) {
    proctorPort_ = freeLoopbackPort();
    // The lab's software names the proctor's PC in the state file the lock service reads.
    std::ofstream(machineFile("proctor_state.json").toStdString())
        << R"({"proctor_ip":"127.0.0.1","exit_lock":false,"updated_at":0})";
  }
  return _launchServer(0, withProctor ? proctorPort_ : 0, extraArgs);
}

void ExamWorld::stopServer() {
  if (server_) server_->stop();
  server_.reset();
}

bool ExamWorld::restartServer(const std::vector<std::string>& extraArgs, bool withProctor) {
  stopServer();
  return _launchServer(serverPort_, withProctor ? proctorPort_ : 0, extraArgs);
}

bool ExamWorld::_launchServer(int port, int proctorPort,
                              const std::vector<std::string>& extraArgs) {
  std::vector<std::string> argv{ORV_DEV_EXAM_SERVER,
                                "--port",
                                std::to_string(port),
                                "--exams",
                                ORV_DEV_SERVER_DIR "/exams.json",
                                "--pages",
                                ORV_DEV_SERVER_DIR "/pages",
                                "--report-dir",
                                _path("reports")};
  if (proctorPort != 0) argv.insert(argv.end(), {"--proctor-port", std::to_string(proctorPort)});
  argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
  // The log runs on across restarts: only a start line after those already there counts.
  const size_t logBefore = readText(_path("server.log")).size();
  server_ = ChildProcess::start(argv, {}, _path("server.log"));
  const std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)");
  std::smatch m;
  const bool up = waitUntil(
      [&] {
        const std::string log = readText(_path("server.log")).substr(logBefore);
        if (!std::regex_search(log, m, listening)) return false;
        serverPort_ = std::stoi(m[1].str());
        return true;
      },
      10s);
  if (!up) return _fail("dev-exam-server did not start: " + readText(_path("server.log")));
  return true;
}

bool ExamWorld::startBrowser(const std::vector<std::string>& args, const Environment& extraEnv) {
  std::vector<std::string> argv{ORV_EXAM_BROWSER};
  argv.insert(argv.end(), args.begin(), args.end());
  Environment env = _display();
  const std::string runtime = _path("runtime");
  QDir().mkpath(QString::fromStdString(runtime));
  // The browser sees only this world's processes: a program of another run on this machine (or
  // the developer's own screen recorder) must not stop its exams.
  const QString procView = QString::fromStdString(_path("proc"));
  QDir().mkpath(procView);
  QFile::link(QStringLiteral("/proc/self"), procView + QStringLiteral("/self"));
  env.insert({
      {"TMPDIR", paths_.tempDir.toStdString()},
      {"XDG_DATA_HOME", root_.file(QStringLiteral("userdata")).toStdString()},  // profileFolder
      {"XDG_RUNTIME_DIR", runtime},
      {"ORV_TEST_MACHINE_DIR", paths_.machineDataDir.toStdString()},
      {"ORV_TEST_SERVER_URL", "http://127.0.0.1:" + std::to_string(serverPort_)},
      {"ORV_TEST_PROCTOR_PORT", std::to_string(proctorPort_ ? proctorPort_ : 9)},
      {"ORV_TEST_PROC_DIR", procView.toStdString()},
  });
  // The browser sits at this desktop, whatever session runs the suite (an SSH login would
  // make the environment monitor refuse every exam).
  for (const char* remoteSign : {"SSH_CONNECTION", "SSH_CLIENT", "XDG_SESSION_ID"})
    env.insert_or_assign(remoteSign, "");
  for (const auto& [name, value] : extraEnv) env.insert_or_assign(name, value);
  browser_ = ChildProcess::start(argv, env, _path("browser.log"));
  if (!browser_) return _fail("orv_exam_browser did not start");
  // The entry screen logs its opening once it is shown.
  if (!waitForActivity("MAIN_MENU", {}, 60s))
    return _fail("no entry screen; browser log:\n" + browserLog());
  return true;
}

bool ExamWorld::startNamedProgram(const std::string& name) {
  const std::string copy = _path(name.c_str());
  if (!QFile::exists(QString::fromStdString(copy)) &&
      !QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")),
                   QString::fromStdString(copy)))
    return _fail("cannot copy sleep to " + copy);
  QFile::setPermissions(QString::fromStdString(copy), QFile::ReadOwner | QFile::ExeOwner);
  programs_[name] = ChildProcess::start({copy, "600"}, {}, "/dev/null");
  if (!programs_[name]) return _fail("cannot start " + copy);
  // Named so once the kernel has run it.
  const std::string pid = std::to_string(programs_[name]->pid());
  const std::string comm = "/proc/" + pid + "/comm";
  if (!waitUntil([&] { return readText(comm).rfind(name.substr(0, 15), 0) == 0; }, 5s))
    return _fail("no process named " + name);
  const std::string procView = _path("proc");
  QDir().mkpath(QString::fromStdString(procView));
  if (!QFile::link(QString::fromStdString("/proc/" + pid),
                   QString::fromStdString(procView + "/" + pid)))
    return _fail("cannot show " + name + " in " + procView);
  return true;
}

void ExamWorld::stopProgram(const std::string& name) {
  const auto it = programs_.find(name);
  if (it == programs_.end()) return;
  if (it->second)
    QFile::remove(QString::fromStdString(_path("proc") + "/" + std::to_string(it->second->pid())));
  programs_.erase(it);
}

QImage ExamWorld::screenshot() {
  const std::string file = _path("shot.png");
  std::remove(file.c_str());
  runProgram({"import", "-window", "root", file}, _display());
  return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
}

std::vector<ActivityEntry> ExamWorld::activity() const {
  const std::string text = readText(paths_.tempFile("talvexor_activity_1hour.json").toStdString());
  const auto list = nlohmann::json::parse(text, nullptr, false);
  std::vector<ActivityEntry> out;
  if (!list.is_array()) return out;
  for (const auto& e : list) {
    if (!e.is_object()) continue;
    out.push_back({e.value("category", ""), e.value("message", ""), e.value("details", "")});
  }
  return out;
}

bool ExamWorld::hasActivity(const std::string& category, const std::string& contains) const {
  for (const ActivityEntry& e : activity())
    if (e.category == category && (e.message + " " + e.details).find(contains) != std::string::npos)
      return true;
  return false;
}

bool ExamWorld::waitForActivity(const std::string& category, const std::string& contains,
                                std::chrono::milliseconds timeout) const {
  return waitUntil([&] { return hasActivity(category, contains); }, timeout);
}

std::string ExamWorld::errorLog() const {
  return readText(paths_.tempFile("talvexor_debugger_logs.json").toStdString());
}

int ExamWorld::serverLines(const std::string& text) const {
  std::istringstream log(readText(_path("server.log")));
  int n = 0;
  for (std::string line; std::getline(log, line);)
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

bool ExamWorld::waitForServerLine(const std::string& text, int atLeast,
                                  std::chrono::milliseconds timeout) const {
  return waitUntil([&] { return serverLines(text) >= atLeast; }, timeout);
}

QString ExamWorld::machineFile(const QString& name) const { return paths_.machineFile(name); }

std::optional<int> ExamWorld::waitForBrowserExit(std::chrono::milliseconds timeout) {
  return browser_ ? browser_->waitForExit(timeout) : std::nullopt;
}

bool ExamWorld::browserRunning() { return browser_ && browser_->running(); }

std::string ExamWorld::browserLog() const { return readText(_path("browser.log")); }

void ExamWorld::click(int x, int y, int button) {
  runProgram({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click",
              std::to_string(button)},
             _display());
}

void ExamWorld::key(const std::string& keys) {
  runProgram({"xdotool", "key", "--delay", "60", keys}, _display());
}

void ExamWorld::type(const std::string& text) {
  runProgram({"xdotool", "type", "--delay", "60", text}, _display());
}

void ExamWorld::chord(const std::vector<std::string>& keys) {
  std::vector<std::string> argv{"xdotool"};
  for (const std::string& k : keys) argv.insert(argv.end(), {"keydown", k, "sleep", "0.05"});
  argv.insert(argv.end(), {"sleep", "0.3"});
  for (auto k = keys.rbegin(); k != keys.rend(); ++k) argv.insert(argv.end(), {"keyup", *k});
  runProgram(argv, _display());
}

bool ExamWorld::startOtherClient() {
  other_ = ChildProcess::start({"xmessage", "-geometry", "320x80+80+120", "Aplikasi lain"},
                               _display(), _path("other.log"));
  // Once its window is up it asks the window manager for the front and the focus.
  return other_ &&
         runProgram({"xdotool", "search", "--sync", "--class", "Xmessage", "windowactivate"},
                    _display()) == 0;
}

int ExamWorld::focusedWindowPid() {
  const std::string out = _path("focus.txt");
  std::remove(out.c_str());
  runProgram({"xdotool", "getwindowfocus", "getwindowpid"}, _display(), out);
  try {
    return std::stoi(readText(out));
  } catch (...) {
    return 0;
  }
}

bool ExamWorld::keyboardGrabbedByAnother() {
  Display* display = XOpenDisplay(display_.c_str());
  if (!display) return false;
  const int status = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync,
                                   GrabModeAsync, CurrentTime);
  if (status == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
  XCloseDisplay(display);
  return status == AlreadyGrabbed;
}

int ExamWorld::browserPid() const { return browser_ ? int(browser_->pid()) : 0; }

unsigned long ExamWorld::kioskWindow() {
  const std::string out = _path("kiosk.txt");
  std::remove(out.c_str());
  runProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(browserPid()), "--name",
              "^Talvexor Exam Browser$"},
             _display(), out);
  try {
    return std::stoul(readText(out));
  } catch (...) {
    return 0;
  }
}

void ExamWorld::xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  runProgram(argv, _display());
}

QString ExamWorld::profileFolder() const {
  return root_.file(QStringLiteral("userdata/TalvexorExamBrowser/WebView2Session"));
}

int ExamWorld::browserWindows() {
  const std::string out = _path("windows.txt");
  std::remove(out.c_str());
  runProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(browserPid())},
             _display(), out);
  const std::string text = readText(out);
  return int(std::count(text.begin(), text.end(), '\n'));
}

int luminance(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }

int pixelsNear(const QImage& image, const QRect& area, QRgb target, int tolerance) {
  int n = 0;
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb c = image.pixel(x, y);
      if (std::abs(qRed(c) - qRed(target)) <= tolerance &&
          std::abs(qGreen(c) - qGreen(target)) <= tolerance &&
          std::abs(qBlue(c) - qBlue(target)) <= tolerance)
        ++n;
    }
  return n;
}

int darkPixels(const QImage& image, const QRect& area) {
  int n = 0;
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (luminance(image.pixel(x, y)) < 110) ++n;
  return n;
}

QRect changedArea(const QImage& a, const QImage& b, const QRect& within) {
  QRect changed;
  if (a.size() != b.size()) return changed;
  const QRect r = within.intersected(a.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) changed |= QRect(x, y, 1, 1);
  return changed;
}

}  // namespace orv::e2e
