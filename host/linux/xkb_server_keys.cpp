#include "host/linux/xkb_server_keys.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XKBstr.h>

#include <cerrno>
#include <csignal>
#include <vector>

namespace orv::host {

namespace {

constexpr char kSwitchOff = 'L';
constexpr char kRestore = 'U';
constexpr char kDone = 'y';
constexpr char kRefused = 'n';
constexpr int kAnswerWaitMs = 2000;
constexpr unsigned kMapParts = XkbKeySymsMask | XkbKeyActionsMask;

bool IsServerAction(const XkbAction& action) {
  switch (action.type) {
    case XkbSA_SwitchScreen:    // Ctrl+Alt+Fn: to another virtual terminal
    case XkbSA_Terminate:       // Ctrl+Alt+Backspace: ends the X server
    case XkbSA_XFree86Private:  // keypad: XF86_Ungrab, XF86_ClearGrab, video modes
      return true;
    default:
      return false;
  }
}

// Sends the actions of one key as `map` holds them. Key by key: a range that takes in keys
// without actions is dropped by the server without an error.
void SendKeyActions(Display* display, XkbDescPtr map, int key) {
  XkbMapChangesRec change{};
  change.changed = XkbKeyActionsMask;
  change.first_key_act = static_cast<unsigned char>(key);
  change.num_key_acts = 1;
  XkbChangeMap(display, map, &change);
}

// Helper side: the original map and the keys changed while the actions are off.
struct Helper {
  Display* display = nullptr;
  XkbDescPtr original = nullptr;
  std::vector<int> changedKeys;

  bool switchOff() {
    if (original) return true;
    if (!display) {
      int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
      display = XkbOpenDisplay(nullptr, &event, &error, &major, &minor, &opcode);
      if (!display) return false;
    }
    original = XkbGetMap(display, kMapParts, XkbUseCoreKbd);
    XkbDescPtr working = XkbGetMap(display, kMapParts, XkbUseCoreKbd);
    if (!original || !working || !working->server || !working->map) {
      if (working) XkbFreeKeyboard(working, 0, True);
      if (original) XkbFreeKeyboard(original, 0, True);
      original = nullptr;
      return false;
    }
    for (int key = working->min_key_code; key <= working->max_key_code; ++key) {
      if (!XkbKeyHasActions(working, key)) continue;
      XkbAction* actions = XkbKeyActionsPtr(working, key);
      bool changed = false;
      for (int i = 0; i < XkbKeyNumActions(working, key); ++i) {
        if (!IsServerAction(actions[i])) continue;
        actions[i] = XkbAction{};
        actions[i].type = XkbSA_NoAction;
        changed = true;
      }
      if (!changed) continue;
      SendKeyActions(display, working, key);
      changedKeys.push_back(key);
    }
    XSync(display, False);
    XkbFreeKeyboard(working, 0, True);
    return true;
  }

  void restore() {
    if (!original) return;
    for (int key : changedKeys) SendKeyActions(display, original, key);
    XSync(display, False);
    changedKeys.clear();
    XkbFreeKeyboard(original, 0, True);
    original = nullptr;
  }
};

[[noreturn]] void RunHelper(int socket) {
  // Ctrl+C in a terminal and a hang-up reach the whole process group: the helper outlives
  // them and restores when the host has gone.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);
  std::signal(SIGTERM, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  const int devNull = ::open("/dev/null", O_RDWR);
  if (devNull >= 0) {
    for (int fd : {0, 1, 2}) ::dup2(devNull, fd);
    if (devNull > 2) ::close(devNull);
  }
  Helper helper;
  char request = 0;
  while (true) {
    const ssize_t n = ::read(socket, &request, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) break;  // the host has gone, however it went
    char answer = kDone;
    if (request == kSwitchOff) {
      answer = helper.switchOff() ? kDone : kRefused;
    } else if (request == kRestore) {
      helper.restore();
    }
    (void)::send(socket, &answer, 1, MSG_NOSIGNAL);
  }
  helper.restore();
  _exit(0);
}

}  // namespace

std::unique_ptr<XkbServerKeys> XkbServerKeys::Start() {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pair[0]);
    ::close(pair[1]);
    return nullptr;
  }
  if (pid == 0) {
    ::close(pair[0]);
    RunHelper(pair[1]);
  }
  ::close(pair[1]);
  return std::unique_ptr<XkbServerKeys>(new XkbServerKeys(pair[0]));
}

XkbServerKeys::~XkbServerKeys() { ::close(socket_); }

bool XkbServerKeys::SwitchOff() { return ask(kSwitchOff); }

void XkbServerKeys::Restore() { ask(kRestore); }

bool XkbServerKeys::ask(char request) {
  // An answer that came after an earlier wait gave up must not pass for this one.
  char stale[16];
  while (::recv(socket_, stale, sizeof stale, MSG_DONTWAIT) > 0) {
  }
  if (::send(socket_, &request, 1, MSG_NOSIGNAL) != 1) return false;
  pollfd p{socket_, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&p, 1, kAnswerWaitMs);
  } while (ready < 0 && errno == EINTR);
  char answer = 0;
  if (ready != 1 || ::recv(socket_, &answer, 1, 0) != 1) return false;
  return answer == kDone;
}

}  // namespace orv::host
