// What the entry screen needs of the update service: one check, shown on a screen.
#pragma once

#include <qcorotask.h>
#include <QDebug>

class QWidget;

namespace orv {

class UpdateChecker {
 public:
  virtual ~UpdateChecker() = default;
  // Dialogs and notices of the check appear on `context`; `manual` is true when the user
  // asked for it. Never fails towards the caller.
  virtual QCoro::Task<> checkForUpdates(QWidget* context, bool manual) = 0;
};

// Used until the update service exists: checks nothing and says so on the console.
class UnavailableUpdateChecker final : public UpdateChecker {
 public:
  QCoro::Task<> checkForUpdates(QWidget*, bool manual) override {
    ++calls_;
    qDebug().noquote() << "[UpdateService] Update check not available in this build (manual:"
                       << manual << ")";
    co_return;
  }
  int calls() const { return calls_; }

 private:
  int calls_ = 0;
};

}  // namespace orv
