// Where services write failures that matter. ErrorReporterService implements it; services
// take it by reference so tests can look at what was logged.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>

namespace orv {

class ErrorLog {
 public:
  virtual ~ErrorLog() = default;
  // `type` is upper-cased by the log. Callers usually do not wait for the task.
  virtual QCoro::Task<> logError(QString message, QString type,
                                 std::optional<QString> stackTrace = std::nullopt,
                                 std::optional<nlohmann::ordered_json> extra = std::nullopt) = 0;
};

}  // namespace orv
