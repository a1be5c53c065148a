// What a window manager sends a window, for the host suites. Include it after every Qt header:
// Xlib's macros clash with Qt's names.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace orv::host::test {

// The close a window manager asks for when the user closes the window; `display` null means
// DISPLAY.
inline void sendDeleteWindow(unsigned long id, const char* display = nullptr) {
  Display* d = XOpenDisplay(display);
  ASSERT_NE(d, nullptr);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = id;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, id, False, NoEventMask, &ev);
  XFlush(d);
  XCloseDisplay(d);
}

// The close a tool asks the window manager for (wmctrl -c): _NET_CLOSE_WINDOW to the root.
inline void sendNetCloseWindow(unsigned long id, const char* display = nullptr) {
  Display* d = XOpenDisplay(display);
  ASSERT_NE(d, nullptr);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = id;
  ev.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = CurrentTime;
  ev.xclient.data.l[1] = 2;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &ev);
  XFlush(d);
  XCloseDisplay(d);
}

// Another client on the display: what it can grab, and a window of its own that never takes
// the focus (override-redirect), shown over the whole screen.
class OtherClient {
 public:
  explicit OtherClient(const char* display) : d_(XOpenDisplay(display)) {}
  ~OtherClient() {
    if (d_) XCloseDisplay(d_);
  }
  bool connected() const { return d_ != nullptr; }

  // Both grabs succeed only when nobody else holds them; each is let go at once.
  bool canGrabKeyboard() {
    const bool got = XGrabKeyboard(d_, DefaultRootWindow(d_), False, GrabModeAsync, GrabModeAsync,
                                   CurrentTime) == GrabSuccess;
    if (got) XUngrabKeyboard(d_, CurrentTime);
    XSync(d_, False);
    return got;
  }
  bool canGrabPointer() {
    const bool got = XGrabPointer(d_, DefaultRootWindow(d_), False, ButtonPressMask, GrabModeAsync,
                                  GrabModeAsync, 0, 0, CurrentTime) == GrabSuccess;
    if (got) XUngrabPointer(d_, CurrentTime);
    XSync(d_, False);
    return got;
  }

  unsigned long showOverlay() {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(d_, DefaultScreen(d_));
    const Window w = XCreateWindow(
        d_, DefaultRootWindow(d_), 0, 0, unsigned(DisplayWidth(d_, DefaultScreen(d_))),
        unsigned(DisplayHeight(d_, DefaultScreen(d_))), 0, CopyFromParent, InputOutput,
        CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(d_, w);
    XSync(d_, False);
    return w;
  }
  void raise(unsigned long w) {
    XRaiseWindow(d_, w);
    XSync(d_, False);
  }

  // Whether `lower` is below `upper` among the root window's children (each given by a window
  // inside it, or itself).
  bool stackedBelow(unsigned long lower, unsigned long upper) {
    const Window a = rootChild(lower), b = rootChild(upper);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(d_, DefaultRootWindow(d_), &root, &parent, &children, &count);
    int ia = -1, ib = -1;
    for (unsigned int i = 0; i < count; ++i) {
      if (children[i] == a) ia = int(i);
      if (children[i] == b) ib = int(i);
    }
    if (children) XFree(children);
    return ia >= 0 && ib >= 0 && ia < ib;
  }

  bool viewable(unsigned long w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(d_, w, &a) && a.map_state == IsViewable;
  }

  long currentDesktop() {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long desktop = -1;
    if (XGetWindowProperty(d_, DefaultRootWindow(d_),
                           XInternAtom(d_, "_NET_CURRENT_DESKTOP", False), 0, 1, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data) {
      if (count == 1) desktop = *reinterpret_cast<long*>(data);
      XFree(data);
    }
    return desktop;
  }

 private:
  Window rootChild(Window w) {
    for (int depth = 0; depth < 16; ++depth) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(d_, w, &root, &parent, &children, &count)) return 0;
      if (children) XFree(children);
      if (parent == root) return w;
      w = parent;
    }
    return 0;
  }

  Display* d_;
};

}  // namespace orv::host::test
