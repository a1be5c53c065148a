// Operations started without anyone waiting for them ("fire and forget"). A QCoro task
// keeps an exception to rethrow at its awaiter; with no awaiter it would be dropped
// silently, so every unawaited operation is started here and an exception escaping it is
// handed to the module's handler for asynchronous errors (the error log, once start-up has
// installed it; the console before that). The module goes on either way.
#pragma once

#include <qcorotask.h>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace orv {

class UnawaitedTasks {
 public:
  using ErrorHandler = std::function<void(const QString& error, std::optional<QString> stackTrace)>;

  UnawaitedTasks();
  ~UnawaitedTasks();
  UnawaitedTasks(const UnawaitedTasks&) = delete;
  UnawaitedTasks& operator=(const UnawaitedTasks&) = delete;

  // Replaces the handler; an empty one means the console only.
  void setErrorHandler(ErrorHandler handler);

  // Runs `task` to its end. Tasks still running when this object is gone keep running;
  // their exceptions then only reach the console.
  void start(QCoro::Task<> task);
  template <typename T>
  void start(QCoro::Task<T> task) {
    start([](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task)));
  }

  // The handler's view of one caught exception (also used by the toolkit's error hook).
  static QString describeCurrentException();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace orv
