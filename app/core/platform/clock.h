// Time and waiting, behind one seam so tests can run retry plans and time-outs without
// waiting for real.
#pragma once

#include <QDateTime>
#include <chrono>
#include <qcorotask.h>

namespace orv {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1970-01-01 UTC.
  virtual qint64 nowMs() const = 0;
  // The same instant as a local date-time.
  QDateTime nowLocal() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
  // Completes once `duration` has passed on this clock.
  virtual QCoro::Task<> sleep(std::chrono::milliseconds duration) = 0;
};

class SystemClock final : public Clock {
 public:
  qint64 nowMs() const override;
  QCoro::Task<> sleep(std::chrono::milliseconds duration) override;
};

}  // namespace orv
