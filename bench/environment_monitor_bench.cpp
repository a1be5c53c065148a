// Cost of one prohibited-program check as the exam screen pays it every 5 s: read every
// process's name from /proc and look them up in the build's list. The bench first tops the
// machine up to 500 processes (sleeping children), so the figure is the one of a busy PC.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "app/core/platform/environment_probe.h"
#include "app/core/services/environment_monitor.h"

namespace {

constexpr std::size_t kProcesses = 500;

// Sleeping children until the machine runs `count` processes; ended with the bench.
class Sleepers {
 public:
  explicit Sleepers(std::size_t count) {
    while (orv::readProcessNames("/proc").size() < count) {
      const pid_t pid = fork();
      if (pid == 0) {
        pause();
        _exit(0);
      }
      if (pid < 0) break;
      pids_.push_back(pid);
    }
  }
  ~Sleepers() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }

 private:
  std::vector<pid_t> pids_;
};

void BM_ProhibitedProgramCheck(benchmark::State& state) {
  const Sleepers sleepers(kProcesses);
  const orv::ProhibitedProgramMatcher matcher(orv::prohibitedProgramsFromBuildSettings(),
                                              orv::ProbePlatform::Linux);
  std::size_t processes = 0;
  for (auto _ : state) {
    const std::vector<std::string> names = orv::readProcessNames("/proc");
    processes = names.size();
    benchmark::DoNotOptimize(matcher.find(names));
  }
  state.counters["processes"] = double(processes);
}
BENCHMARK(BM_ProhibitedProgramCheck)->Unit(benchmark::kMillisecond);

void BM_MatchOnly(benchmark::State& state) {
  const orv::ProhibitedProgramMatcher matcher(orv::prohibitedProgramsFromBuildSettings(),
                                              orv::ProbePlatform::Windows);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kProcesses; ++i)
    names.push_back("svchost" + std::to_string(i) + ".exe");
  names.push_back("AnyDesk.exe");
  for (auto _ : state) benchmark::DoNotOptimize(matcher.find(names));
}
BENCHMARK(BM_MatchOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
