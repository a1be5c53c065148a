// The X display of Qt's own connection, for the host's X11 calls. Include it after every Qt
// header (and after any other X11 header): Xlib's macros clash with Qt's names.
#pragma once

#include <QGuiApplication>

#include <X11/Xlib.h>
#undef KeyPress
#undef KeyRelease
#undef None
#undef Bool

namespace orv::host {

inline Display* QtX11Display() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

}  // namespace orv::host
