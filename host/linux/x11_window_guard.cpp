#include "host/linux/x11_window_guard.h"

#include <xcb/xcb.h>
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <vector>

// X11 headers before qt_x11.h, which ends their macros.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include "host/linux/qt_x11.h"

namespace orv::host {

namespace {

constexpr unsigned long kAllDesktops = 0xFFFFFFFFul;
constexpr long kWmStateIconic = 3;
constexpr long kNetWmStateAdd = 1;
constexpr long kSourceTool = 2;  // a request with the user's authority, not an application's

Atom atomOf(Display* d, const char* name) { return XInternAtom(d, name, False); }

// The 32-bit items of a property; empty when it is not set.
std::vector<unsigned long> itemsOf(Display* d, Window w, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  if (XGetWindowProperty(d, w, property, 0, 64, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    if (format == 32) {
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      for (unsigned long i = 0; i < count; ++i) items.push_back(values[i] & 0xFFFFFFFFul);
    }
    XFree(data);
  }
  return items;
}

// A request to the window manager (EWMH client message to the root window).
void askWindowManager(Display* d, Window w, Atom type, long a, long b = 0, long c = 0, long e = 0) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = type;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = a;
  ev.xclient.data.l[1] = b;
  ev.xclient.data.l[2] = c;
  ev.xclient.data.l[3] = e;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &ev);
}

bool hasWindowManager(Display* d) {
  return !itemsOf(d, DefaultRootWindow(d), atomOf(d, "_NET_SUPPORTING_WM_CHECK")).empty();
}

bool windowManagerSupports(Display* d, Atom hint) {
  for (unsigned long a : itemsOf(d, DefaultRootWindow(d), atomOf(d, "_NET_SUPPORTED")))
    if (a == hint) return true;
  return false;
}

// Wholly off the screen (the window manager's own 1x1 window at -100,-100): covers nothing.
bool offScreen(Display* d, const XWindowAttributes& a) {
  const int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
  return a.x + a.width + 2 * a.border_width <= 0 || a.y + a.height + 2 * a.border_width <= 0 ||
         a.x >= width || a.y >= height;
}

// The child of the root window that holds `w`: the window manager's frame, or `w` itself.
Window rootChildOf(Display* d, Window w) {
  for (int depth = 0; depth < 16; ++depth) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
  return 0;
}

// A window this process's connection made: X gives each client its own id range.
bool madeHere(unsigned long w) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return false;
  const xcb_setup_t* setup = xcb_get_setup(c);
  return (w & ~static_cast<unsigned long>(setup->resource_id_mask)) == setup->resource_id_base;
}

std::string describe(Display* d, Window w, bool overrideRedirect) {
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", w);
  std::string text = id;
  XClassHint hint{};
  if (XGetClassHint(d, w, &hint)) {
    if (hint.res_class && *hint.res_class) text += std::string(" ") + hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  if (overrideRedirect) text += " override-redirect";
  return text;
}

}  // namespace

X11WindowGuard::X11WindowGuard(QWidget& window, std::function<void()> takeBack, Report report)
    : window_(&window), takeBack_(std::move(takeBack)), report_(std::move(report)) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

X11WindowGuard::~X11WindowGuard() {
  stop();
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

void X11WindowGuard::start() {
  if (running_) return;
  running_ = true;
  lost_ = false;
  wantedDesktop_.reset();
  seenDesktop_.reset();
  check();
}

void X11WindowGuard::stop() {
  if (!running_) return;
  running_ = false;
  reportedAbove_.clear();
  if (Display* d = QtX11Display()) {
    XUngrabPointer(d, CurrentTime);
    XFlush(d);
  }
}

void X11WindowGuard::check() {
  checkQueued_ = false;
  Display* d = QtX11Display();
  if (!running_ || !window_ || !window_->isVisible() || !d) return;
  const auto w = static_cast<Window>(window_->winId());
  _keepOnEveryDesktop(w);
  _checkDesktop();
  if (_checkMapped(w)) {
    _lowerWindowsAbove(w);
    _grabPointer(w);
  }
  XFlush(d);
}

void X11WindowGuard::_keepOnEveryDesktop(unsigned long w) {
  Display* d = QtX11Display();
  const Atom desktop = atomOf(d, "_NET_WM_DESKTOP");
  const std::vector<unsigned long> on = itemsOf(d, w, desktop);
  if (on.empty() || on[0] != kAllDesktops) {
    if (hasWindowManager(d)) {
      askWindowManager(d, w, desktop, long(kAllDesktops), kSourceTool);
    } else {
      // Read by a window manager that starts later.
      const unsigned long all = kAllDesktops;
      XChangeProperty(d, w, desktop, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&all), 1);
    }
  }
  const Atom sticky = atomOf(d, "_NET_WM_STATE_STICKY");
  bool isSticky = false;
  for (unsigned long state : itemsOf(d, w, atomOf(d, "_NET_WM_STATE"))) isSticky |= state == sticky;
  // Openbox has no sticky state; the all-desktops value above is all it needs.
  if (!isSticky && hasWindowManager(d) && windowManagerSupports(d, sticky))
    askWindowManager(d, w, atomOf(d, "_NET_WM_STATE"), kNetWmStateAdd, long(sticky), 0,
                     kSourceTool);
}

void X11WindowGuard::_checkDesktop() {
  Display* d = QtX11Display();
  const Window root = DefaultRootWindow(d);
  const Atom current = atomOf(d, "_NET_CURRENT_DESKTOP");
  const std::vector<unsigned long> now = itemsOf(d, root, current);
  if (now.empty()) return;
  const long desktop = long(now[0]);
  if (!wantedDesktop_) wantedDesktop_ = desktop;
  if (desktop != *wantedDesktop_) {
    if (seenDesktop_ != desktop) {
      report_("WORKSPACE_CHANGED",
              "desktop " + std::to_string(*wantedDesktop_) + " -> " + std::to_string(desktop));
      _takeBack(static_cast<Window>(window_->winId()));
    }
    askWindowManager(d, root, current, *wantedDesktop_, CurrentTime);
  }
  seenDesktop_ = desktop;
}

bool X11WindowGuard::_checkMapped(unsigned long w) {
  Display* d = QtX11Display();
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(d, w, &attributes)) return false;
  if (attributes.map_state == IsViewable) {
    mappedWindow_ = w;
    lost_ = false;
    return true;
  }
  // A native window Qt has just made is mapped by Qt; only one that was seen counts.
  if (mappedWindow_ != w) return false;
  if (!lost_) {
    lost_ = true;
    const std::vector<unsigned long> state = itemsOf(d, w, atomOf(d, "WM_STATE"));
    const bool iconic = !state.empty() && long(state[0]) == kWmStateIconic;
    report_(iconic ? "WINDOW_ICONIFIED" : "WINDOW_UNMAPPED",
            iconic ? "the kiosk window was minimised" : "the kiosk window was unmapped");
  }
  _takeBack(w);
  return false;
}

void X11WindowGuard::_takeBack(unsigned long w) {
  Display* d = QtX11Display();
  XMapRaised(d, w);
  if (hasWindowManager(d)) askWindowManager(d, w, atomOf(d, "_NET_ACTIVE_WINDOW"), kSourceTool);
  XFlush(d);
  // The grabs need a viewable window: they are taken again as the map arrives as well.
  if (takeBack_) takeBack_();
}

void X11WindowGuard::_lowerWindowsAbove(unsigned long w) {
  Display* d = QtX11Display();
  const Window top = rootChildOf(d, w);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!top || !XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return;
  bool above = false, managedAbove = false;
  for (unsigned int i = 0; i < count; ++i) {  // bottom to top
    const Window child = children[i];
    if (child == top) {
      above = true;
      continue;
    }
    if (!above || madeHere(child)) continue;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, child, &attributes) || attributes.map_state != IsViewable ||
        offScreen(d, attributes))
      continue;
    XLowerWindow(d, child);
    managedAbove |= !attributes.override_redirect;
    if (reportedAbove_.insert(child).second)
      report_("WINDOW_ABOVE_LOWERED", describe(d, child, attributes.override_redirect));
  }
  if (children) XFree(children);
  // A managed window is the window manager's to stack: it is asked to put the kiosk on top.
  if (managedAbove && takeBack_) takeBack_();
}

void X11WindowGuard::_grabPointer(unsigned long w) {
  // A popup of ours holds the pointer while it is open; the next tick takes it back.
  if (QApplication::activePopupWidget()) return;
  XGrabPointer(QtX11Display(), w, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
               GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime);
}

bool X11WindowGuard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (!running_ || !window_ || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  const uint8_t type = event->response_type & 0x7f;
  const auto id = static_cast<xcb_window_t>(window_->winId());
  bool ours = false;
  if (type == XCB_UNMAP_NOTIFY)
    ours = reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == id;
  else if (type == XCB_MAP_NOTIFY)
    ours = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == id;
  else if (type == XCB_PROPERTY_NOTIFY)  // WM_STATE, the desktop, and the root's current desktop
    ours = reinterpret_cast<const xcb_property_notify_event_t*>(event)->window == id ||
           reinterpret_cast<const xcb_property_notify_event_t*>(event)->window ==
               static_cast<xcb_window_t>(DefaultRootWindow(QtX11Display()));
  if (ours && !checkQueued_) {
    checkQueued_ = true;
    QTimer::singleShot(0, this, [this] { check(); });
  }
  return false;
}

}  // namespace orv::host
