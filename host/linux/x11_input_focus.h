// Where the X server has the keyboard focus, asked of the server itself: Qt's idea of the
// active window can miss a focus change made by another client while we hold the grab.
#pragma once

namespace orv::host {

// True when the focus is on no window of this process (another client's, the root window or
// none); false also when there is no X display to ask.
bool X11FocusIsElsewhere();

}  // namespace orv::host
