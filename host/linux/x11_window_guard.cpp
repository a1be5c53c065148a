#include "host/linux/x11_window_guard.h"

#include <xcb/xcb.h>
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

xcb_connection_t* qtXcbConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// A property asked for now and read later: the requests of one check go out together and
// cost one round trip to the X server, not one each (each waits behind the frames it draws).
class PropertyRequest {
 public:
  PropertyRequest(xcb_connection_t* c, Window w, Atom property)
      : c_(c),
        cookie_(xcb_get_property(c, 0, static_cast<xcb_window_t>(w),
                                 static_cast<xcb_atom_t>(property), XCB_GET_PROPERTY_TYPE_ANY, 0,
                                 64)) {}
  // The 32-bit items; empty when the property is not set.
  std::vector<unsigned long> items() {
    std::vector<unsigned long> out;
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c_, cookie_, &error);
    if (reply && reply->format == 32) {
      const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply));
      const int count = xcb_get_property_value_length(reply) / 4;
      for (int i = 0; i < count; ++i) out.push_back(values[i]);
    }
    free(reply);
    free(error);
    return out;
  }

 private:
  xcb_connection_t* c_;
  xcb_get_property_cookie_t cookie_;
};

// Whether a window is viewable, its override-redirect flag and its place: asked for on
// construction, read by read().
class WindowStateRequest {
 public:
  struct State {
    bool known = false;  // false: the window is gone
    bool viewable = false;
    bool overrideRedirect = false;
    int x = 0, y = 0, width = 0, height = 0, border = 0;
  };

  WindowStateRequest(xcb_connection_t* c, Window w)
      : c_(c),
        attributes_(xcb_get_window_attributes(c, static_cast<xcb_window_t>(w))),
        geometry_(xcb_get_geometry(c, static_cast<xcb_window_t>(w))) {}

  State read() {
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c_, attributes_, &error);
    free(error);
    error = nullptr;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, geometry_, &error);
    free(error);
    State out;
    if (a && g)
      out = {true,
             a->map_state == XCB_MAP_STATE_VIEWABLE,
             a->override_redirect != 0,
             g->x,
             g->y,
             g->width,
             g->height,
             g->border_width};
    free(a);
    free(g);
    return out;
  }

 private:
  xcb_connection_t* c_;
  xcb_get_window_attributes_cookie_t attributes_;
  xcb_get_geometry_cookie_t geometry_;
};
using WindowState = WindowStateRequest::State;

// A window's parent and its children, bottom to top: asked for on construction.
class TreeRequest {
 public:
  TreeRequest(xcb_connection_t* c, Window w)
      : c_(c), cookie_(xcb_query_tree(c, static_cast<xcb_window_t>(w))) {}

  bool read(Window* parent, std::vector<Window>* children) {
    xcb_generic_error_t* error = nullptr;
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(c_, cookie_, &error);
    free(error);
    if (!reply) return false;
    if (parent) *parent = reply->parent;
    if (children) {
      const xcb_window_t* ids = xcb_query_tree_children(reply);
      children->assign(ids, ids + xcb_query_tree_children_length(reply));
    }
    free(reply);
    return true;
  }

 private:
  xcb_connection_t* c_;
  xcb_query_tree_cookie_t cookie_;
};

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
bool offScreen(Display* d, const WindowState& a) {
  const int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
  return a.x + a.width + 2 * a.border <= 0 || a.y + a.height + 2 * a.border <= 0 || a.x >= width ||
         a.y >= height;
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
  xcb_connection_t* c = qtXcbConnection();
  if (!running_ || !window_ || !window_->isVisible() || !d || !c) return;
  const auto w = static_cast<Window>(window_->winId());
  const Window root = DefaultRootWindow(d);
  // What a tick reads is asked for at once: one round trip to the X server, not one per
  // request, each of which would wait behind the frames the server is still drawing.
  PropertyRequest onDesktops(c, w, atomOf(d, "_NET_WM_DESKTOP"));
  PropertyRequest states(c, w, atomOf(d, "_NET_WM_STATE"));
  PropertyRequest wmCheck(c, root, atomOf(d, "_NET_SUPPORTING_WM_CHECK"));
  PropertyRequest currentDesktop(c, root, atomOf(d, "_NET_CURRENT_DESKTOP"));
  WindowStateRequest ownRequest(c, w);
  TreeRequest ownTree(c, w);
  TreeRequest rootTree(c, root);

  const bool windowManager = !wmCheck.items().empty();
  _keepOnEveryDesktop(w, onDesktops.items(), states.items(), windowManager);
  const bool tookBack = _checkDesktop(currentDesktop.items());
  WindowState own = ownRequest.read();
  Window parent = 0;
  std::vector<Window> stack;
  const bool trees = ownTree.read(&parent, nullptr) & rootTree.read(nullptr, &stack);
  // Taken back just now: its state is read again, after the map.
  if (tookBack) own = WindowStateRequest(c, w).read();
  if (_checkMapped(w, own.known, own.viewable)) {
    if (trees) _lowerWindowsAbove(w, parent, stack);
    _grabPointer(w);
  }
  XFlush(d);
  xcb_flush(c);
}

void X11WindowGuard::_keepOnEveryDesktop(unsigned long w, const std::vector<unsigned long>& on,
                                         const std::vector<unsigned long>& states,
                                         bool windowManager) {
  Display* d = QtX11Display();
  const Atom desktop = atomOf(d, "_NET_WM_DESKTOP");
  if (on.empty() || on[0] != kAllDesktops) {
    if (windowManager) {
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
  for (unsigned long state : states) isSticky |= state == sticky;
  // Openbox has no sticky state; the all-desktops value above is all it needs.
  if (!isSticky && windowManager && windowManagerSupports(d, sticky))
    askWindowManager(d, w, atomOf(d, "_NET_WM_STATE"), kNetWmStateAdd, long(sticky), 0,
                     kSourceTool);
}

bool X11WindowGuard::_checkDesktop(const std::vector<unsigned long>& now) {
  Display* d = QtX11Display();
  const Window root = DefaultRootWindow(d);
  if (now.empty()) return false;
  const long desktop = long(now[0]);
  if (!wantedDesktop_) wantedDesktop_ = desktop;
  bool tookBack = false;
  if (desktop != *wantedDesktop_) {
    if (seenDesktop_ != desktop) {
      report_("WORKSPACE_CHANGED",
              "desktop " + std::to_string(*wantedDesktop_) + " -> " + std::to_string(desktop));
      _takeBack(static_cast<Window>(window_->winId()));
      tookBack = true;
    }
    askWindowManager(d, root, atomOf(d, "_NET_CURRENT_DESKTOP"), *wantedDesktop_, CurrentTime);
  }
  seenDesktop_ = desktop;
  return tookBack;
}

bool X11WindowGuard::_checkMapped(unsigned long w, bool known, bool viewable) {
  Display* d = QtX11Display();
  if (!known) return false;
  if (viewable) {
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

void X11WindowGuard::_lowerWindowsAbove(unsigned long w, unsigned long parent,
                                        const std::vector<unsigned long>& stack) {
  Display* d = QtX11Display();
  xcb_connection_t* c = qtXcbConnection();
  const Window root = DefaultRootWindow(d);
  // Without a window manager the window is a child of the root; with one, its frame is.
  const Window top = (parent == root || parent == 0) ? w : rootChildOf(d, parent);
  if (!top || !c) return;
  const auto at = std::find(stack.begin(), stack.end(), top);
  if (at == stack.end()) return;
  std::vector<Window> above;
  for (auto it = at + 1; it != stack.end(); ++it)  // bottom to top
    if (!madeHere(*it)) above.push_back(*it);
  std::vector<WindowStateRequest> requests;
  requests.reserve(above.size());
  for (Window child : above) requests.emplace_back(c, child);
  bool managedAbove = false;
  for (size_t i = 0; i < above.size(); ++i) {
    const WindowState state = requests[i].read();
    if (!state.known || !state.viewable || offScreen(d, state)) continue;
    const Window child = above[i];
    XLowerWindow(d, child);
    managedAbove |= !state.overrideRedirect;
    if (reportedAbove_.insert(child).second)
      report_("WINDOW_ABOVE_LOWERED", describe(d, child, state.overrideRedirect));
  }
  // A managed window is the window manager's to stack: it is asked to put the kiosk on top.
  if (managedAbove && takeBack_) takeBack_();
}

void X11WindowGuard::_grabPointer(unsigned long w) {
  // A popup of ours holds the pointer while it is open; the next tick takes it back.
  if (QApplication::activePopupWidget()) return;
  // Its answer is not waited for: a refused grab is taken again on the next tick.
  xcb_connection_t* c = qtXcbConnection();
  if (!c) return;
  const xcb_grab_pointer_cookie_t cookie = xcb_grab_pointer(
      c, 1, static_cast<xcb_window_t>(w),
      XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
  xcb_discard_reply(c, cookie.sequence);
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
