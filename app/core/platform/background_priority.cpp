#include "app/core/platform/background_priority.h"

#include <QThread>
#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace orv {

void lowerCurrentThreadPriority() {
#if defined(Q_OS_LINUX)
  // Linux ignores priorities within the normal scheduling class; its per-thread nice value is
  // what counts there.
  constexpr int kNice = 10;
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kNice);
#else
  QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
}

}  // namespace orv
