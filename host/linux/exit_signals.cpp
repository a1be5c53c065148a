#include "host/linux/exit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace orv::host {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler only; the process has one such pipe.
int gPipe[2] = {-1, -1};

void RecordSignal(int sig) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  (void)!::write(gPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

bool ExitSignals::Install() {
  if (gPipe[0] >= 0) return true;
  if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = &RecordSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : kSignals) ::sigaction(sig, &action, nullptr);
  return true;
}

ExitSignals::ExitSignals(std::function<void()> release, QObject* parent)
    : QObject(parent), release_(std::move(release)) {
  if (gPipe[0] < 0) return;
  notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &ExitSignals::_onSignalRecorded);
}

void ExitSignals::_onSignalRecorded() {
  unsigned char byte = 0;
  if (::read(gPipe[0], &byte, 1) != 1) return;
  if (release_) release_();
  const int sig = byte;
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace orv::host
