// The world of one end-to-end test: a private 1280 x 800 X server with openbox, the dev
// exam server on ephemeral ports, and the real orv_exam_browser with the real module,
// its machine, temporary and profile folders in a temporary folder. Everything is looked at
// from outside: screenshots, the files the program writes, the dev server's request log.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/support/temp_dir.h"

namespace orv::e2e {

using namespace std::chrono_literals;

// Polls `condition` every 100 ms until it holds or `timeout` passes.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

struct ActivityEntry {
  std::string category;
  std::string message;
  std::string details;
};

class ExamWorld {
 public:
  ExamWorld();
  ~ExamWorld();

  // False (with the reason in `error()`) when the X server or the window manager did not start.
  bool startDesktop();
  // `extraArgs` go to dev-exam-server after the ports, exams and pages.
  bool startServer(const std::vector<std::string>& extraArgs = {}, bool withProctor = false);
  // The dev server goes away (exam server and proctor console alike), as for a PC whose
  // cable was pulled.
  void stopServer();
  // Starts it again on the ports it had, with or without its proctor console; the state file
  // is left as the browser has it.
  bool restartServer(const std::vector<std::string>& extraArgs, bool withProctor);
  // `extraEnv` is added to the browser's environment last (it wins).
  bool startBrowser(const std::vector<std::string>& args = {}, const Environment& extraEnv = {});
  // A copy of `sleep` named `name`, running until the world ends or stopProgram(name). The
  // browser's process list holds this world's programs only.
  bool startNamedProgram(const std::string& name);
  void stopProgram(const std::string& name);
  const std::string& error() const { return error_; }

  // --- looking from outside ---
  QImage screenshot();
  std::vector<ActivityEntry> activity() const;
  bool hasActivity(const std::string& category, const std::string& contains = {}) const;
  bool waitForActivity(const std::string& category, const std::string& contains = {},
                       std::chrono::milliseconds timeout = 30s) const;
  std::string errorLog() const;
  // Lines of the dev server's request log that contain `text`.
  int serverLines(const std::string& text) const;
  bool waitForServerLine(const std::string& text, int atLeast = 1,
                         std::chrono::milliseconds timeout = 30s) const;
  QString machineFile(const QString& name) const;
  // The browser's persistent web profile folder.
  QString profileFolder() const;
  std::optional<int> waitForBrowserExit(std::chrono::milliseconds timeout);
  bool browserRunning();
  std::string browserLog() const;

  // --- acting as a student ---
  void click(int x, int y, int button = 1);
  void key(const std::string& keys);  // xdotool key syntax, e.g. "ctrl+c", "Return"
  void type(const std::string& text);
  // Presses every key of `keys` in order and releases them in reverse order.
  void chord(const std::vector<std::string>& keys);
  // Another X client that takes the front and the focus; ends with the world. True once its
  // window is up and has asked for them.
  bool startOtherClient();
  // The process that owns the window with the X input focus, or 0.
  int focusedWindowPid();
  // True while another client holds the keyboard grab: a grab of our own is refused.
  bool keyboardGrabbedByAnother();
  int browserPid() const;
  // The browser's kiosk window, or 0.
  unsigned long kioskWindow();
  // Runs xdotool with `args` on the world's display.
  void xdotool(const std::vector<std::string>& args);
  const std::string& display() const { return display_; }
  // The browser's mapped windows on the X display (its one kiosk window, unless something
  // opened another).
  int browserWindows();

  int serverPort() const { return serverPort_; }
  int proctorPort() const { return proctorPort_; }

 private:
  std::string _path(const char* name) const;
  Environment _display() const;
  bool _fail(std::string why);
  bool _launchServer(int port, int proctorPort, const std::vector<std::string>& extraArgs);

  test::TempDir root_;
  AppPaths paths_;
  std::string display_;
  std::string error_;
  int serverPort_ = 0;
  int proctorPort_ = 0;
  std::unique_ptr<ChildProcess> xserver_, windowManager_, server_, browser_, other_;
  std::map<std::string, std::unique_ptr<ChildProcess>> programs_;
};

// --- screenshot pixels ---
int luminance(QRgb c);
// Pixels in `area` whose colour lies within `tolerance` (per channel) of `target`.
int pixelsNear(const QImage& image, const QRect& area, QRgb target, int tolerance = 40);
// Pixels in `area` darker than a mid grey (text on a light page).
int darkPixels(const QImage& image, const QRect& area);
// The bounding box of the pixels that differ between two shots of the same size.
QRect changedArea(const QImage& a, const QImage& b, const QRect& within);

}  // namespace orv::e2e
