#include "host/linux/x11_native_view.h"

#include <QGuiApplication>

// X11 after Qt: its macros clash with Qt's names.
#include <X11/Xlib.h>
#undef KeyPress
#undef KeyRelease
#undef None
#undef Bool

namespace orv::host {

namespace {

Display* x11Display() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

}  // namespace

bool EmbedNativeView(QWidget& window, unsigned long child) {
  Display* d = x11Display();
  if (!d || child == 0) return false;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(d, child, &attributes)) return false;
  const QSize size = window.size();
  XReparentWindow(d, child, static_cast<Window>(window.winId()), 0, 0);
  XResizeWindow(d, child, unsigned(qMax(1, size.width())), unsigned(qMax(1, size.height())));
  XMapWindow(d, child);
  XFlush(d);
  return true;
}

void ResizeNativeView(unsigned long child, QSize size) {
  Display* d = x11Display();
  if (!d || child == 0) return;
  XResizeWindow(d, child, unsigned(qMax(1, size.width())), unsigned(qMax(1, size.height())));
  XFlush(d);
}

}  // namespace orv::host
