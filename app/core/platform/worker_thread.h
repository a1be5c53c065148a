// Slow pure work (a key derivation) on a thread of its own, awaited from the module's UI
// thread, which keeps drawing and handling input meanwhile. The work must not touch widgets
// or services: give it copies.
#pragma once

#include <qcorotask.h>
#include <QCoroThread>
#include <QThread>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace orv {

template <typename Work>
QCoro::Task<std::invoke_result_t<Work&>> runOnWorker(Work work) {
  std::optional<std::invoke_result_t<Work&>> result;
  std::unique_ptr<QThread> worker(QThread::create([&] { result.emplace(work()); }));
  worker->start();
  QCoro::Task<bool> finished = qCoro(worker.get()).waitForFinished();
  co_await finished;
  // finished() is sent just before the thread ends; deleting a running QThread aborts.
  worker->wait();
  co_return std::move(*result);
}

}  // namespace orv
