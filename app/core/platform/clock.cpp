#include "app/core/platform/clock.h"

#include <QCoroTimer>

namespace orv {

qint64 SystemClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

QCoro::Task<> SystemClock::sleep(std::chrono::milliseconds duration) {
  co_await QCoro::sleepFor(duration);
}

}  // namespace orv
