// What an operation that reports to the user answers instead of failing.
#pragma once

#include <QString>

namespace orv {

struct OperationResult {
  bool success = false;
  QString message;
  friend bool operator==(const OperationResult&, const OperationResult&) = default;
};

}  // namespace orv
