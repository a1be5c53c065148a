#include "app/core/services/exit_guard.h"

#include "app/core/services/activity_logger.h"
#include "app/core/services/proctor_lock_service.h"
#include "app/core/services/security_channel.h"
#include "app/core/services/unawaited_tasks.h"

namespace orv {

ExitGuard::ExitGuard(SecurityChannel& channel, ProctorLockService& lock, ActivityLogger& activity,
                     UnawaitedTasks& tasks, QString chordText)
    : channel_(channel),
      lock_(lock),
      activity_(activity),
      tasks_(tasks),
      chordText_(std::move(chordText)) {
  channel_.setExitChordRefusedHandler([this] { recordRefusedExit(Source::Host); });
}

void ExitGuard::setCodedExamOpen(bool open) {
  if (open == codedExamOpen_) return;
  codedExamOpen_ = open;
  tasks_.start(channel_.setExitCodeRequired(open));
}

bool ExitGuard::noCodeExitsClosed() const { return lock_.exitLocked() || codedExamOpen_; }

void ExitGuard::recordRefusedExit(Source source) {
  QString why;
  if (lock_.exitLocked())
    why = QStringLiteral("Exit-Lock pengawas aktif");
  else if (codedExamOpen_)
    why = QStringLiteral("ujian ini memakai kode keluar");
  else
    why = QStringLiteral("host menutup tombol keluar");  // the host learnt of a change first
  tasks_.start(activity_.log(
      kExitRefusedCategory,
      QStringLiteral("Tombol keluar ") + chordText_ + QStringLiteral(" ditolak: ") + why,
      source == Source::Host ? QStringLiteral("sumber: host")
                             : QStringLiteral("sumber: aplikasi")));
}

}  // namespace orv
