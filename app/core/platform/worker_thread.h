// Slow work (a key derivation, a request that must not wait for this thread) on a thread of
// its own, awaited from the module's UI thread, which keeps drawing and handling input
// meanwhile. The work must not touch widgets or services: give it copies.
#pragma once

#include <qcorotask.h>
#include <QCoroFuture>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <coroutine>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace orv {

namespace detail {
template <typename Result>
QCoro::Task<Result> awaitWorker(QFuture<std::optional<Result>> done, QPointer<const QObject> owner,
                                bool owned) {
  std::optional<Result> result = co_await done;
  // The work's answer outlives everything else: resuming its waiters once their owner is gone
  // would run them on freed services. They stay suspended instead.
  if (owned && !owner) co_await std::suspend_always{};
  co_return std::move(*result);
}
}  // namespace detail

// Not a coroutine itself: the work is moved into the thread here, never out of a coroutine's
// frame (g++ 12 can destroy such a moved parameter twice). With an `owner`, the awaiting code
// is resumed only while the owner exists.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work&>> runOnWorker(Work work, const QObject* owner = nullptr) {
  using Result = std::invoke_result_t<Work&>;
  // The result comes back through a future, which is never missed however soon the thread
  // ends (a thread's finished() can be sent before a waiter listens for it). The thread,
  // which may outlive the awaiting coroutine, deletes itself once done.
  auto promise = std::make_shared<QPromise<std::optional<Result>>>();
  QFuture<std::optional<Result>> done = promise->future();
  promise->start();
  QThread* worker = QThread::create([promise, work = std::move(work)]() mutable {
    promise->addResult(std::optional<Result>(work()));
    promise->finish();
  });
  QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  worker->start();
  return detail::awaitWorker<Result>(std::move(done), QPointer<const QObject>(owner),
                                     owner != nullptr);
}

}  // namespace orv
