#include "app/core/platform/startup_marks.h"

#include <QDateTime>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace orv {

namespace {

// Removes itself after the first paint; the mark is taken once the paint has run.
class FirstPaintFilter : public QObject {
 public:
  FirstPaintFilter(QWidget* widget, const char* name, const StartupMarks& marks)
      : QObject(widget), name_(name), marks_(marks) {}

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      QTimer::singleShot(0, this, [this] {
        marks_.mark(name_);
        deleteLater();
      });
    }
    return false;
  }

 private:
  const char* name_;
  StartupMarks marks_;  // a copy: the filter may outlive the caller's instance
  bool seen_ = false;
};

}  // namespace

StartupMarks StartupMarks::fromEnvironment() {
  return StartupMarks(qEnvironmentVariable("ORV_STARTUP_MARKS") == QLatin1String("1"));
}

void StartupMarks::mark(const char* name) const {
  if (!enabled_) return;
  std::fprintf(stderr, "[Startup] %s %lld\n", name,
               static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
  std::fflush(stderr);
}

void StartupMarks::markFirstPaint(QWidget* widget, const char* name) const {
  if (!enabled_ || !widget) return;
  widget->installEventFilter(new FirstPaintFilter(widget, name, *this));
}

}  // namespace orv
