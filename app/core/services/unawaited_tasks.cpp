#include "app/core/services/unawaited_tasks.h"

#include <QDebug>
#include <exception>
#include <typeinfo>

namespace orv {

struct UnawaitedTasks::State {
  ErrorHandler handler;
};

UnawaitedTasks::UnawaitedTasks() : state_(std::make_shared<State>()) {}
UnawaitedTasks::~UnawaitedTasks() = default;

void UnawaitedTasks::setErrorHandler(ErrorHandler handler) { state_->handler = std::move(handler); }

QString UnawaitedTasks::describeCurrentException() {
  try {
    throw;
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown exception");
  }
}

namespace {

QCoro::Task<> guarded(QCoro::Task<> task, std::function<void(const QString&)> report) {
  try {
    co_await std::move(task);
  } catch (...) {
    const QString error = UnawaitedTasks::describeCurrentException();
    qWarning().noquote() << "[UnawaitedTasks] Uncaught asynchronous error:" << error;
    report(error);
  }
}

}  // namespace

void UnawaitedTasks::start(QCoro::Task<> task) {
  std::weak_ptr<State> weak = state_;
  guarded(std::move(task), [weak](const QString& error) {
    if (auto s = weak.lock(); s && s->handler) s->handler(error, std::nullopt);
  });
}

}  // namespace orv
