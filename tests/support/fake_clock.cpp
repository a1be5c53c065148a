#include "tests/support/fake_clock.h"

#include <algorithm>

namespace orv::test {

struct FakeClock::Awaiter {
  FakeClock* clock;
  qint64 deadline;
  bool await_ready() const noexcept { return deadline <= clock->now_; }
  void await_suspend(std::coroutine_handle<> h) {
    clock->sleepers_.push_back({deadline, clock->nextOrder_++, h});
  }
  void await_resume() const noexcept {}
};

FakeClock::FakeClock(qint64 startMs) : now_(startMs) {}

QCoro::Task<> FakeClock::sleep(std::chrono::milliseconds duration) {
  requested_.push_back(duration);
  co_await Awaiter{this, now_ + duration.count()};
}

void FakeClock::resumeUntil(qint64 target) {
  for (;;) {
    auto it = std::min_element(sleepers_.begin(), sleepers_.end(), [](auto& a, auto& b) {
      return a.deadline != b.deadline ? a.deadline < b.deadline : a.order < b.order;
    });
    if (it == sleepers_.end() || it->deadline > target) break;
    const Sleeper s = *it;
    sleepers_.erase(it);
    now_ = std::max(now_, s.deadline);
    s.handle.resume();
  }
  now_ = std::max(now_, target);
}

void FakeClock::advance(std::chrono::milliseconds d) { resumeUntil(now_ + d.count()); }

bool FakeClock::advanceToNextDeadline() {
  if (sleepers_.empty()) return false;
  qint64 earliest = sleepers_.front().deadline;
  for (const auto& s : sleepers_) earliest = std::min(earliest, s.deadline);
  resumeUntil(earliest);
  return true;
}

}  // namespace orv::test
