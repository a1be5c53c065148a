#include "app/core/platform/first_paint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace orv {

namespace {

class FirstPaintWatcher : public QObject {
 public:
  FirstPaintWatcher(QWidget* widget, std::function<void()> then,
                    std::optional<std::chrono::milliseconds> fallback, bool atPaint)
      : QObject(widget), then_(std::move(then)), atPaint_(atPaint) {
    widget->installEventFilter(this);
    if (fallback) QTimer::singleShot(*fallback, this, [this] { _fire(); });
  }

  bool eventFilter(QObject*, QEvent* event) override {
    // The frame is flushed right after the paint; the work runs on the next loop pass.
    if (event->type() == QEvent::Paint && !queued_) {
      queued_ = true;
      if (atPaint_)
        _fire();
      else
        QTimer::singleShot(0, this, [this] { _fire(); });
    }
    return false;
  }

 private:
  void _fire() {
    if (!then_) return;
    auto then = std::move(then_);
    then_ = nullptr;
    deleteLater();
    then();
  }

  std::function<void()> then_;
  bool atPaint_ = false;
  bool queued_ = false;
};

}  // namespace

void runAfterFirstPaint(QWidget* widget, std::function<void()> then,
                        std::optional<std::chrono::milliseconds> fallback) {
  if (!widget || !then) return;
  new FirstPaintWatcher(widget, std::move(then), fallback, /*atPaint=*/false);
}

void runAtFirstPaint(QWidget* widget, std::function<void()> then) {
  if (!widget || !then) return;
  new FirstPaintWatcher(widget, std::move(then), std::nullopt, /*atPaint=*/true);
}

}  // namespace orv
