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

}  // namespace orv::host::test
