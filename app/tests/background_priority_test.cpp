#include "app/core/platform/background_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace orv {
namespace {

int niceOf(pid_t tid) { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid)); }
pid_t currentTid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

TEST(BackgroundPriority, LowersOnlyTheCallingThreadAndWhatItStarts) {
  const int before = niceOf(currentTid());
  int worker = before;
  int child = before;
  std::thread([&] {
    lowerCurrentThreadPriority();
    worker = niceOf(currentTid());
    const pid_t pid = ::fork();
    if (pid == 0) _exit(niceOf(currentTid()));
    int status = 0;
    ::waitpid(pid, &status, 0);
    child = WEXITSTATUS(status);
  }).join();
  EXPECT_EQ(worker, std::min(before + 10, 19));
  EXPECT_EQ(child, worker) << "a process the worker starts runs at its priority";
  EXPECT_EQ(niceOf(currentTid()), before) << "the calling thread's priority only";
}

}  // namespace
}  // namespace orv
