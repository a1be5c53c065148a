// The rolling one-hour record of what happened on this PC. Every entry is on disk when `log`
// finishes: the whole list is rewritten through an atomic replace on a worker thread, so a
// crash leaves either the previous list or a newer one and the UI thread never waits for it.
#pragma once

#include <qcorotask.h>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/app_config.h"
#include "app/core/platform/background_file_writer.h"
#include "app/core/platform/clock.h"
#include "app/core/platform/http_client.h"
#include "app/core/platform/paths.h"
#include "app/core/services/operation_result.h"

namespace orv {

inline constexpr char kActivityLogFile[] = "talvexor_activity_1hour.json";
inline constexpr char kAutofillDiagFile[] = "talvexor_autofill_diag.txt";
inline constexpr qint64 kActivityRetentionMs = 3600000;

struct ActivityLogEntry {
  qint64 timestamp = 0;  // ms since the epoch
  QString category;
  QString message;
  std::optional<QString> details;

  // Keys in file order; "time_str" is for human readers only.
  Json toJson() const;
  // Lenient: missing or odd values get defaults; `nowMs` stands in for a bad timestamp.
  static ActivityLogEntry fromJson(const Json& object, qint64 nowMs);
  friend bool operator==(const ActivityLogEntry&, const ActivityLogEntry&) = default;
};

class ActivityLogger {
 public:
  ActivityLogger(const AppConfig& config, Clock& clock, AppPaths paths);
  ~ActivityLogger();
  ActivityLogger(const ActivityLogger&) = delete;
  ActivityLogger& operator=(const ActivityLogger&) = delete;

  QCoro::Task<> init();
  QCoro::Task<> log(QString category, QString message, std::optional<QString> details = {});
  QString getLogsFormatted();
  QCoro::Task<OperationResult> sendReportToServer(QString note);

  static QString getOsDescription();
  static QString getDeviceModel();

  const std::optional<QString>& autofillDiagnostics() const { return autofillDiag_; }
  std::vector<ActivityLogEntry> entries() const;

 private:
  void _pruneOldLogs();
  QByteArray _fileText() const;
  ActivityLogEntry _entry(const QString& category, QString message,
                          std::optional<QString> details) const;
  static void _printEntry(const ActivityLogEntry& entry);
  // Loads and prunes the log and records the logger's own start, once; false when done before.
  bool _start();
  void _loadFromDisk();
  void _loadAutofillDiag();
  QString _getLogFile() const;
  QString _getAutofillFile() const;

  AppConfig config_;
  Clock& clock_;
  AppPaths paths_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<BackgroundFileWriter> file_;
  // An entry never changes once logged, so its local time text and its JSON are made once;
  // a save then only joins them (5,000 entries stay well under 10 ms per log).
  struct Record {
    ActivityLogEntry entry;
    QString localIso;  // YYYY-MM-DDTHH:MM:SS.mmm
    std::string json;
  };
  static Record _record(ActivityLogEntry entry);
  std::vector<Record> records_;
  bool initialized_ = false;
  std::optional<QString> autofillDiag_;
};

}  // namespace orv
