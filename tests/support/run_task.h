// Runs a task to completion in a nested event loop, like QCoro::waitFor, but also for result
// types without a default constructor.
#pragma once

#include <qcorotask.h>
#include <QEventLoop>
#include <optional>

namespace orv::test {

template <typename T>
T runTask(QCoro::Task<T> task) {
  std::optional<T> result;
  QEventLoop loop;
  auto runner = [&]() -> QCoro::Task<> {
    result.emplace(co_await task);
    loop.quit();
  };
  auto running = runner();
  if (!result) loop.exec();
  return std::move(*result);
}

}  // namespace orv::test
