// A view that is an X window of another client connection (a module built without Qt):
// re-parented into the kiosk window and kept at its size. Qt does not know the child, so it
// neither waits for it at quit nor moves the keyboard focus into it.
#pragma once

#include <QSize>
#include <QWidget>

namespace orv::host {

// False when there is no X display or `child` is not a window.
bool EmbedNativeView(QWidget& window, unsigned long child);
void ResizeNativeView(unsigned long child, QSize size);

}  // namespace orv::host
