#include "tests/e2e/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace orv::e2e {

namespace {

[[noreturn]] void execChild(const std::vector<std::string>& argv, const Environment& extraEnv,
                            const std::string& logPath, int keepFd) {
  ::setpgid(0, 0);
  const int in = ::open("/dev/null", O_RDONLY);
  const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (in >= 0) ::dup2(in, 0);
  if (out >= 0) {
    ::dup2(out, 1);
    ::dup2(out, 2);
  }
  // Only the standard streams and the one asked for reach the program.
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keepFd) ::close(fd);
  for (const auto& [name, value] : extraEnv) ::setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

int statusCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv,
                                                  const Environment& extraEnv,
                                                  const std::string& logPath, int keepFd) {
  if (argv.empty()) return nullptr;
  const pid_t pid = ::fork();
  if (pid < 0) return nullptr;
  if (pid == 0) execChild(argv, extraEnv, logPath, keepFd);
  ::setpgid(pid, pid);  // also here, so a stop right after the start finds the group
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid));
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::_reap(bool block) {
  if (exitCode_) return true;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (r == pid_) {
    exitCode_ = statusCode(status);
    return true;
  }
  return false;
}

bool ChildProcess::running() { return !_reap(false); }

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!_reap(false)) {
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return exitCode_;
}

void ChildProcess::stop() {
  if (!exitCode_) {
    ::kill(-pid_, SIGTERM);
    if (!waitForExit(std::chrono::seconds(5))) {
      ::kill(-pid_, SIGKILL);
      _reap(true);
    }
  }
  // Helpers the program left behind in its group.
  ::kill(-pid_, SIGKILL);
}

int runProgram(const std::vector<std::string>& argv, const Environment& extraEnv,
               const std::string& logPath) {
  auto child = ChildProcess::start(argv, extraEnv, logPath);
  if (!child) return -1;
  const std::optional<int> code = child->waitForExit(std::chrono::seconds(60));
  return code.value_or(-1);
}

}  // namespace orv::e2e
