// Saves sessions into the session cache in a loop until killed; the cache test kills it at
// random moments and checks that the file always parses.
// Usage: cache_writer <temp folder>
#include <QCoreApplication>
#include <cstdio>

#include "app/core/platform/clock.h"
#include "app/core/services/session_cache.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  orv::SystemClock clock;
  const orv::SessionCache cache(QString::fromLocal8Bit(argv[1]),
                                {"https://ujian.example", "ujian.example"}, clock);
  std::puts("ready");
  std::fflush(stdout);
  // A long title makes every write large enough to be caught half-way by a kill.
  const QString title = QString("Ujian ").repeated(2000);
  for (qint64 i = 0;; ++i) {
    const orv::ExamSession s(QString("K%1").arg(i % 50), "https://ujian.example/x", title,
                             std::nullopt, std::nullopt, {"ujian.example"}, "t");
    cache.save(s.code(), s);
  }
}
