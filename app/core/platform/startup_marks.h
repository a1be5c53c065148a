// Start-up timestamps for the benchmarks (scripts/bench-peers): with ORV_STARTUP_MARKS=1 in
// the environment every mark prints one line "[Startup] NAME EPOCH_MS" to stderr, so a run
// can be split into phases from the outside. Without it a mark costs one branch.
#pragma once

#include <QObject>
#include <QString>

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

}  // namespace orv
