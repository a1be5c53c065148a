// A program of the end-to-end suite's world (X server, window manager, dev exam server, the
// browser) started in its own process group, with its output in a log file. Ending it ends
// the whole group, so the web engine's helpers go with the browser.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::e2e {

using Environment = std::map<std::string, std::string>;

class ChildProcess {
 public:
  // Nothing when the program could not be started. `keepFd` stays open in the child.
  static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv,
                                             const Environment& extraEnv,
                                             const std::string& logPath, int keepFd = -1);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // The exit status (or 128 + signal) once it has ended within `timeout`.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);
  // SIGTERM to the group, SIGKILL after a grace period.
  void stop();

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  bool _reap(bool block);

  pid_t pid_;
  std::optional<int> exitCode_;
};

// Runs a program to its end; its exit status, or -1 when it could not run.
int runProgram(const std::vector<std::string>& argv, const Environment& extraEnv = {},
               const std::string& logPath = "/dev/null");

}  // namespace orv::e2e
