#include "host/linux/x11_native_view.h"

#include <QGuiApplication>

#include "host/linux/qt_x11.h"

namespace orv::host {

bool EmbedNativeView(QWidget& window, unsigned long child) {
  Display* d = QtX11Display();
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
  Display* d = QtX11Display();
  if (!d || child == 0) return;
  XResizeWindow(d, child, unsigned(qMax(1, size.width())), unsigned(qMax(1, size.height())));
  XFlush(d);
}

}  // namespace orv::host
