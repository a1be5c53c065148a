// The persistent error log and its reports to the exam server. Items are kept newest first;
// the file holds the 60 newest and is replaced whole, atomically, on every change.
#pragma once

#include <qcorotask.h>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/app_config.h"
#include "app/core/platform/clock.h"
#include "app/core/platform/http_client.h"
#include "app/core/platform/paths.h"
#include "app/core/services/error_log.h"

namespace orv {

inline constexpr char kErrorLogFile[] = "talvexor_debugger_logs.json";
inline constexpr int kErrorLogFileItems = 60;
// The type under which errors from Qt's own error hook are logged.
inline constexpr char kFrameworkErrorType[] = "QT_FRAMEWORK_ERROR";

struct ErrorLogItem {
  QString id;
  qint64 timestampUs = 0;  // microseconds since the epoch
  QString type;
  QString message;
  std::optional<QString> stackTrace;
  std::optional<Json> extraInfo;  // always an object when present
  bool isSent = false;

  Json toJson() const;
  static ErrorLogItem fromJson(const Json& object, qint64 nowMs);
};

// What Qt's error hook knows about one error.
struct FrameworkErrorDetails {
  QString exception;  // the description of the error
  QString library;    // which part of the toolkit reported it
  QString context;    // where it happened
  std::optional<QString> stackTrace;
};

// The last `lines` lines of a text file joined with LF; "(tidak ada)" when it does not
// exist, "(gagal baca <path>: <error>)" when it cannot be read as UTF-8 text.
QString readFileTail(const QString& path, int lines);

class ErrorReporterService final : public ErrorLog {
 public:
  using ItemPtr = std::shared_ptr<ErrorLogItem>;

  ErrorReporterService(const AppConfig& config, Clock& clock, AppPaths paths);
  ~ErrorReporterService() override;
  ErrorReporterService(const ErrorReporterService&) = delete;
  ErrorReporterService& operator=(const ErrorReporterService&) = delete;

  QCoro::Task<> init();
  QCoro::Task<> logError(QString message, QString type,
                         std::optional<QString> stackTrace = std::nullopt,
                         std::optional<Json> extra = std::nullopt) override;
  // Entry points for the error hooks; nobody waits for them.
  void recordFrameworkError(const FrameworkErrorDetails& details);
  void recordPlatformError(const QString& error, std::optional<QString> stackTrace);

  // True when the server accepted the report; the item is then marked sent and saved.
  QCoro::Task<bool> sendReport(ItemPtr item);
  // Sends the items pending when called, newest first, one after another; the count accepted.
  QCoro::Task<int> sendAllPendingReports();

  const std::vector<ItemPtr>& items() const { return items_; }

 private:
  void _saveToDisk();
  void _loadFromDisk();
  QString _getLogFile() const;
  QString _readTempLogTail(const QString& name, int lines) const;
  QString _readAgentLogTail() const;
  static QString _getDeviceDescription();
  Json _reportBody(const ErrorLogItem& item) const;

  AppConfig config_;
  Clock& clock_;
  AppPaths paths_;
  std::unique_ptr<HttpClient> http_;
  std::vector<ItemPtr> items_;
  bool initialized_ = false;
};

}  // namespace orv
