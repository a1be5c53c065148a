#include "host/linux/xkb_server_keys.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XKBstr.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <utility>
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

// One keyboard's original map and the keys changed while its actions are off.
struct SwitchedKeyboard {
  int device = 0;
  XkbDescPtr original = nullptr;
  std::vector<int> changedKeys;
};

// Switches the server actions of one keyboard off; false when it has no map (not a keyboard,
// or gone). `device` may be XkbUseCoreKbd, whose change the server hands on to the core
// keyboard's attached devices.
bool SwitchOffKeyboard(Display* display, int device, SwitchedKeyboard& out) {
  XkbDescPtr original = XkbGetMap(display, kMapParts, unsigned(device));
  XkbDescPtr working = XkbGetMap(display, kMapParts, unsigned(device));
  if (!original || !working || !working->server || !working->map) {
    if (working) XkbFreeKeyboard(working, 0, True);
    if (original) XkbFreeKeyboard(original, 0, True);
    return false;
  }
  out = SwitchedKeyboard{device, original, {}};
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
    out.changedKeys.push_back(key);
  }
  XkbFreeKeyboard(working, 0, True);
  return true;
}

// Helper side: every keyboard switched off, the core one first. A keyboard that appears while
// the actions are off (plugged in, or a new master device) comes with the default map: the
// input hierarchy's changes are watched, and each new keyboard is switched off as it comes.
struct Helper {
  Display* display = nullptr;
  int xiOpcode = -1;  // XInput 2, or -1 without it (then only the core keyboard)
  bool off = false;
  std::vector<SwitchedKeyboard> keyboards;

  bool open() {
    if (display) return true;
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    display = XkbOpenDisplay(nullptr, &event, &error, &major, &minor, &opcode);
    if (!display) return false;
    int xiEvent = 0, xiError = 0, xiMajor = 2, xiMinor = 0;
    if (XQueryExtension(display, "XInputExtension", &xiOpcode, &xiEvent, &xiError) &&
        XIQueryVersion(display, &xiMajor, &xiMinor) == Success) {
      unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
      XISetMask(bits, XI_HierarchyChanged);
      XIEventMask mask{XIAllDevices, int(sizeof bits), bits};
      XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    } else {
      xiOpcode = -1;
    }
    return true;
  }

  bool switchedOff(int device) const {
    for (const SwitchedKeyboard& k : keyboards)
      if (k.device == device) return true;
    return false;
  }

  // Every keyboard not yet switched off, and the records of keyboards that are gone dropped.
  void switchOffNewKeyboards() {
    if (xiOpcode < 0) return;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    std::vector<int> present;
    for (int i = 0; devices && i < count; ++i) {
      const XIDeviceInfo& device = devices[i];
      if (device.use != XIMasterKeyboard && device.use != XISlaveKeyboard) continue;
      present.push_back(device.deviceid);
      SwitchedKeyboard k;
      if (!switchedOff(device.deviceid) && SwitchOffKeyboard(display, device.deviceid, k))
        keyboards.push_back(std::move(k));
    }
    if (devices) XIFreeDeviceInfo(devices);
    for (auto it = keyboards.begin(); it != keyboards.end();) {
      if (it->device == XkbUseCoreKbd ||
          std::find(present.begin(), present.end(), it->device) != present.end()) {
        ++it;
      } else {
        XkbFreeKeyboard(it->original, 0, True);
        it = keyboards.erase(it);
      }
    }
    XSync(display, False);
  }

  bool switchOff() {
    if (off) return true;
    if (!open()) return false;
    SwitchedKeyboard core;
    if (!SwitchOffKeyboard(display, XkbUseCoreKbd, core)) return false;
    keyboards.push_back(std::move(core));
    off = true;
    switchOffNewKeyboards();
    return true;
  }

  // The hierarchy events that arrived; new keyboards switched off while the actions are off.
  void handleEvents() {
    if (!display) return;
    bool changed = false;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      changed |= event.type == GenericEvent && event.xcookie.extension == xiOpcode &&
                 event.xcookie.evtype == XI_HierarchyChanged;
    }
    if (changed && off) switchOffNewKeyboards();
  }

  void restore() {
    if (!off) return;
    // The core keyboard last: it was the first to go off.
    for (auto it = keyboards.rbegin(); it != keyboards.rend(); ++it) {
      for (int key : it->changedKeys) SendKeyActions(display, it->original, key);
      XkbFreeKeyboard(it->original, 0, True);
    }
    XSync(display, False);
    keyboards.clear();
    off = false;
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
  // A keyboard unplugged between the listing and its map is an X error: Xlib's default
  // handler would end the helper with the original maps unrestored.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Helper helper;
  char request = 0;
  while (true) {
    pollfd watched[2] = {{socket, POLLIN, 0}, {-1, POLLIN, 0}};
    if (helper.display) watched[1].fd = ConnectionNumber(helper.display);
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[1].revents & (POLLERR | POLLHUP)) break;  // the X server has gone
    // Xlib may already hold events it read with a reply: handle them on every wake-up.
    helper.handleEvents();
    if (!(watched[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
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

bool XkbServerKeys::SwitchOff() {
  if (offRequested_) {
    offRequested_ = false;
    if (awaitAnswer()) return true;
  }
  return ask(kSwitchOff);
}

void XkbServerKeys::Restore() {
  if (std::exchange(offRequested_, false)) awaitAnswer();
  ask(kRestore);
}

void XkbServerKeys::RequestSwitchOff() {
  if (!offRequested_) offRequested_ = send(kSwitchOff);
}

bool XkbServerKeys::ask(char request) { return send(request) && awaitAnswer(); }

bool XkbServerKeys::send(char request) {
  // An answer that came after an earlier wait gave up must not pass for this one's.
  char stale[16];
  while (::recv(socket_, stale, sizeof stale, MSG_DONTWAIT) > 0) {
  }
  return ::send(socket_, &request, 1, MSG_NOSIGNAL) == 1;
}

bool XkbServerKeys::awaitAnswer() {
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
