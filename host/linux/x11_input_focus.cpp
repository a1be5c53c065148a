#include "host/linux/x11_input_focus.h"

#include <QGuiApplication>

// X11 after Qt: its macros clash with Qt's names.
#include <X11/Xlib.h>
#undef KeyPress
#undef KeyRelease
#undef None
#undef Bool

namespace orv::host {

bool HasX11InputFocus(QWidget& window) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* d = x11 ? x11->display() : nullptr;
  if (!d) return true;
  const auto top = static_cast<Window>(window.winId());
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  // Walk up from the focused window: a child of the kiosk window counts as the kiosk's.
  for (int depth = 0; focus > PointerRoot && depth < 16; ++depth) {
    if (focus == top) return true;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, focus, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent == root) return false;
    focus = parent;
  }
  return false;
}

}  // namespace orv::host
