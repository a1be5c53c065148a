// Waiting in tests and benchmarks that drive Qt WebEngine.
//
// QTest::qWaitFor and QTest::qWait sleep for 10 ms after every pass over the event queue, with
// no events handled during the sleep. Qt WebEngine runs Chromium's browser-side tasks (IPC from
// the renderer and the network service, each step of a navigation) on this thread through the
// Qt event loop, roughly one hop per pass, so under those waits a page that loads in ~150 ms
// takes ~5 s. These helpers do the same passes but block until the next event arrives instead
// of sleeping, so the engine's work runs as soon as it is posted.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

namespace orv::test {

// Like QTest::qWaitFor: true as soon as `done()` holds, false once `timeoutMs` has passed. The
// predicate is checked after every pass, from ordinary code, so it may itself wait.
template <typename Predicate>
[[nodiscard]] bool spinUntil(Predicate&& done, int timeoutMs = 5000) {
  if (done()) return true;
  QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
  // Wakes the blocking pass for the deadline and for states that change without an event.
  QTimer tick;
  tick.start(10);
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // Outside a running loop, deleteLater() is only carried out when asked for explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (done()) return true;
  } while (!deadline.hasExpired());
  return done();
}

// Like QTest::qWait: lets `ms` milliseconds of events run.
inline void spinFor(int ms) {
  (void)spinUntil([] { return false; }, ms);
}

}  // namespace orv::test
