// Cost of one ActivityLogger::log() with 5,000 entries in the hour (one whole-file rewrite
// per call), and of formatting those 5,000 entries as text.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/core/app_config.h"
#include "app/core/platform/clock.h"
#include "app/core/services/activity_logger.h"

namespace {

using namespace orv;

constexpr int kEntries = 5000;
constexpr qint64 kSpacingMs = kActivityRetentionMs / kEntries;  // 720 ms

// Time moves by hand; every log() is a step, so one old entry leaves as one arrives and the
// hour keeps holding 5,000 entries.
class StepClock final : public Clock {
 public:
  qint64 nowMs() const override { return now; }
  QCoro::Task<> sleep(std::chrono::milliseconds) override { co_return; }
  qint64 now = 1767225600000;
};

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "activity_logger_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

QString url(int i) { return QString("https://ujian.sekolah.test/form/%1?page=2").arg(i); }

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

struct Filled {
  QTemporaryDir dir;
  StepClock clock;
  std::unique_ptr<ActivityLogger> logger;

  Filled() {
    app();
    qInstallMessageHandler(quiet);
    AppConfig config;
    config.versionName = "2.2.11";
    config.versionCode = 231;
    const AppPaths paths = AppPaths::under(dir.path());
    // The hour's entries come from the file, as after a restart; logging them one by one
    // would cost 5,000 rewrites before the first measurement.
    Json list = Json::array();
    for (int i = 1; i < kEntries; ++i) {
      ActivityLogEntry e{clock.now + i * kSpacingMs - kActivityRetentionMs, "WEB_LOADED",
                         "Halaman selesai dimuat", url(i)};
      list.push_back(e.toJson());
    }
    QDir().mkpath(paths.tempDir);
    QFile file(paths.tempFile(kActivityLogFile));
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::fromStdString(list.dump()));
    file.close();
    logger = std::make_unique<ActivityLogger>(config, clock, paths);
    QCoro::waitFor(logger->init());
  }
};

void BM_LogWith5000Entries(benchmark::State& state) {
  Filled f;
  int i = 0;
  for (auto _ : state) {
    f.clock.now += kSpacingMs;
    QCoro::waitFor(f.logger->log("WEB_LOADED", "Halaman selesai dimuat", url(kEntries + ++i)));
  }
  state.counters["entries"] = double(f.logger->entries().size());
}
BENCHMARK(BM_LogWith5000Entries)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FormatWith5000Entries(benchmark::State& state) {
  Filled f;
  for (auto _ : state) benchmark::DoNotOptimize(f.logger->getLogsFormatted());
  state.counters["entries"] = double(f.logger->entries().size());
}
BENCHMARK(BM_FormatWith5000Entries)->Unit(benchmark::kMillisecond);

}  // namespace
