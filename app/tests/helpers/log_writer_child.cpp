// Child process of the crash-safety test: logs to both diagnostics logs in a tight loop and
// prints each number once both entries of that number have been logged. The test kills it
// at random moments and checks what is left on disk.
#include <unistd.h>
#include <QCoreApplication>

#include <cstdio>
#include <string>

#include "app/core/app_config.h"
#include "app/core/platform/clock.h"
#include "app/core/platform/paths.h"
#include "app/core/services/activity_logger.h"
#include "app/core/services/error_reporter_service.h"

namespace {
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void say(const std::string& line) {
  const std::string out = line + "\n";
  // Straight to the pipe, unbuffered: what the parent reads has really happened.
  (void)!::write(STDOUT_FILENO, out.data(), out.size());
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  qInstallMessageHandler(quiet);
  const orv::AppPaths paths = orv::AppPaths::under(QString::fromLocal8Bit(argv[1]));
  orv::AppConfig config;
  config.versionName = "2.2.11";
  config.versionCode = 231;
  orv::SystemClock clock;
  orv::ActivityLogger activity(config, clock, paths);
  orv::ErrorReporterService errors(config, clock, paths);
  QCoro::waitFor(activity.init());
  QCoro::waitFor(errors.init());
  say("ready");
  for (int i = 0;; ++i) {
    const QString n = QString::number(i);
    QCoro::waitFor(activity.log("TEST", n));
    QCoro::waitFor(errors.logError(n, "TEST"));
    say(std::to_string(i));
  }
}
