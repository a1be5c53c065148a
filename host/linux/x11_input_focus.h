// Where the X server has the keyboard focus, asked of the server itself: Qt's idea of the
// active window can miss a focus change made by another client while we hold the grab.
#pragma once

#include <QWidget>

namespace orv::host {

// True when the focus is on `window` or inside it, and when there is no X display to ask.
bool HasX11InputFocus(QWidget& window);

}  // namespace orv::host
