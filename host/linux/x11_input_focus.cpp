#include "host/linux/x11_input_focus.h"

#include <QGuiApplication>
#include <QSet>
#include <QWindow>

#include "host/linux/qt_x11.h"

namespace orv::host {

bool X11FocusIsElsewhere() {
  Display* d = QtX11Display();
  if (!d) return false;
  QSet<Window> ours;
  for (QWindow* w : QGuiApplication::allWindows())
    if (w->handle()) ours.insert(static_cast<Window>(w->winId()));  // no window made here
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  // Walk up from the focused window: a child of one of our windows counts as ours.
  for (int depth = 0; focus > PointerRoot && depth < 16; ++depth) {
    if (ours.contains(focus)) return false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, focus, &root, &parent, &children, &count)) return true;
    if (children) XFree(children);
    if (parent == root) return true;
    focus = parent;
  }
  return true;
}

}  // namespace orv::host
