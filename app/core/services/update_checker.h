// What the entry screen needs of the update service: one check, shown on a screen.
#pragma once

#include <qcorotask.h>

class QWidget;

namespace orv {

class UpdateChecker {
 public:
  virtual ~UpdateChecker() = default;
  // Dialogs and notices of the check appear on `context`; `manual` is true when the user
  // asked for it. Never fails towards the caller.
  virtual QCoro::Task<> checkForUpdates(QWidget* context, bool manual) = 0;
};

}  // namespace orv
