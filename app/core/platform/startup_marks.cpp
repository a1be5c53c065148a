#include "app/core/platform/startup_marks.h"

#include "app/core/platform/first_paint.h"

#include <QDateTime>
#include <cstdio>

namespace orv {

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
  // A copy: the mark may come after the caller's instance is gone.
  runAtFirstPaint(widget, [marks = *this, name] { marks.mark(name); });
}

void UiStallWatch::startFromEnvironment(QObject* parent) {
  if (qEnvironmentVariable("ORV_UI_STALLS") == QLatin1String("1")) new UiStallWatch(parent);
}

UiStallWatch::UiStallWatch(QObject* parent) : QObject(parent), timer_(this) {
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &UiStallWatch::_tick);
  timer_.start(kIntervalMs);
  since_.start();
}

void UiStallWatch::_tick() {
  const qint64 gap = since_.restart();
  if (gap - kIntervalMs <= kReportMs) return;
  std::fprintf(stderr, "[UiStall] %lld %lld\n", static_cast<long long>(gap),
               static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
  std::fflush(stderr);
}

}  // namespace orv
