// A clock for tests: time moves only when the test says so, and sleeps complete when it
// reaches their deadline. Every requested sleep is recorded for assertions.
#pragma once

#include <coroutine>
#include <cstdint>
#include <vector>

#include "app/core/platform/clock.h"

namespace orv::test {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(qint64 startMs = 1767225600000 /* 2026-01-01T00:00:00Z */);

  qint64 nowMs() const override { return now_; }
  QCoro::Task<> sleep(std::chrono::milliseconds duration) override;

  // Moves time forward by `d`, resuming every sleeper whose deadline is reached, earliest
  // first, with the clock standing at its deadline while it runs.
  void advance(std::chrono::milliseconds d);
  void setNow(qint64 ms) { now_ = ms; }
  // Advances to the earliest pending deadline; false when nobody sleeps.
  bool advanceToNextDeadline();
  size_t sleeperCount() const { return sleepers_.size(); }
  const std::vector<std::chrono::milliseconds>& requestedSleeps() const { return requested_; }

 private:
  struct Sleeper {
    qint64 deadline;
    uint64_t order;
    std::coroutine_handle<> handle;
  };
  struct Awaiter;
  void resumeUntil(qint64 target);

  qint64 now_;
  uint64_t nextOrder_ = 0;
  std::vector<Sleeper> sleepers_;
  std::vector<std::chrono::milliseconds> requested_;
};

}  // namespace orv::test
