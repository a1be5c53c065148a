#include "app/core/services/proctor_lock_service.h"
#include "app/core/services/security_channel.h"
#include "app/core/services/update_checker.h"
#include "app/views/entry/entry_view.h"
#include "app/views/entry/info_dialogs.h"

// The footer actions: the update check, the problem report, leaving the application.

namespace orv {

void EntryView::_startUpdateCheck(bool manual) {
  _start(services_.updates.checkForUpdates(this, manual));
}

void EntryView::_openProblemReport() {
  if (hooks_.openProblemReport) _start(hooks_.openProblemReport());
}

QCoro::Task<> EntryView::_handleAppExit() {
  QPointer<EntryView> self(this);
  SecurityChannel& security = services_.security;
  if (services_.proctorLock.exitLocked()) {
    co_await _showDialog(entry::makeExitLockedDialog(), true);
    co_return;
  }
  const QVariant r = co_await _showDialog(entry::makeExitConfirmDialog(), true);
  if (r.toString() == QLatin1String(entry::kResultExit)) co_await security.exitApp();
}

}  // namespace orv
