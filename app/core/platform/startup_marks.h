// Start-up timestamps for the benchmarks (scripts/bench-peers): with ORV_STARTUP_MARKS=1 in
// the environment every mark prints one line "[Startup] NAME EPOCH_MS" to stderr, so a run
// can be split into phases from the outside. Without it a mark costs one branch.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;

namespace orv {

class StartupMarks {
 public:
  explicit StartupMarks(bool enabled) : enabled_(enabled) {}
  // Enabled by ORV_STARTUP_MARKS=1.
  static StartupMarks fromEnvironment();

  bool enabled() const { return enabled_; }
  void mark(const char* name) const;
  // Marks `name` once, when `widget` paints for the first time.
  void markFirstPaint(QWidget* widget, const char* name) const;

 private:
  bool enabled_ = false;
};

// For the soak benchmark: with ORV_UI_STALLS=1 a fine timer on the UI thread prints
// "[UiStall] GAP_MS EPOCH_MS" whenever the thread came back to it more than kReportMs late,
// so long frames show from the outside. Off by default: no timer is created.
class UiStallWatch : public QObject {
 public:
  static constexpr int kIntervalMs = 10;
  static constexpr int kReportMs = 20;

  // Starts a watch owned by `parent` when the environment asks for one.
  static void startFromEnvironment(QObject* parent);

 private:
  explicit UiStallWatch(QObject* parent);
  void _tick();

  QTimer timer_;
  QElapsedTimer since_;
};

}  // namespace orv
