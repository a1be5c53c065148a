#include "host/linux/x11_keyboard_grab.h"

#include <xcb/xcb.h>
#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include "host/common/key_decision.h"

// X11 headers before qt_x11.h, which ends their macros.
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include "host/linux/qt_x11.h"

namespace orv::host {

namespace {

uint32_t virtualKeyOf(KeySym sym) {
  if (sym >= XK_a && sym <= XK_z) return static_cast<uint32_t>('A' + (sym - XK_a));
  if (sym >= XK_A && sym <= XK_Z) return static_cast<uint32_t>('A' + (sym - XK_A));
  switch (sym) {
    case XK_Tab:
    case XK_ISO_Left_Tab:
      return vk::kTab;
    case XK_Escape:
      return vk::kEscape;
    case XK_space:
      return vk::kSpace;
    case XK_Super_L:
      return vk::kLeftWin;
    case XK_Super_R:
      return vk::kRightWin;
    case XK_Menu:
      return vk::kApps;
    case XK_F4:
      return vk::kF4;
    default:
      return 0;
  }
}

bool isDown(Display* d, const char keys[32], KeySym sym) {
  const KeyCode code = XKeysymToKeycode(d, sym);
  return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
}

KeySym letterSym(char letter) { return XK_a + (letter - 'A'); }

HeldKeys physicalState(Display* d) {
  char keys[32] = {};
  XQueryKeymap(d, keys);
  HeldKeys held;
  held.ctrl = isDown(d, keys, XK_Control_L) || isDown(d, keys, XK_Control_R);
  held.alt = isDown(d, keys, XK_Alt_L) || isDown(d, keys, XK_Alt_R);
  held.shift = isDown(d, keys, XK_Shift_L) || isDown(d, keys, XK_Shift_R);
  held.win = isDown(d, keys, XK_Super_L) || isDown(d, keys, XK_Super_R);
  held.chord1 = isDown(d, keys, letterSym(build::kChordLetter1));
  held.chord2 = isDown(d, keys, letterSym(build::kChordLetter2));
  return held;
}

}  // namespace

X11KeyboardGrab::X11KeyboardGrab(const LockdownState& lockdown, std::function<void()> endHost,
                                 std::function<void()> chordRefused)
    : lockdown_(lockdown), endHost_(std::move(endHost)), chordRefused_(std::move(chordRefused)) {}

X11KeyboardGrab::~X11KeyboardGrab() {
  if (filterInstalled_ && QCoreApplication::instance())
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

NativeHandle X11KeyboardGrab::InstallKeyboardGrab(QWidget& window) {
  Display* d = QtX11Display();
  if (!d) return nullptr;
  display_ = d;
  if (!filterInstalled_) {
    QCoreApplication::instance()->installNativeEventFilter(this);
    filterInstalled_ = true;
  }
  window_ = &window;
  // A window that is not viewable yet (the lockdown at start-up comes before the first map)
  // refuses the grab; the guard's next tick takes it then.
  grabOnWindow();
  active_.store(true);
  return this;
}

void X11KeyboardGrab::grabOnWindow() {
  auto* d = static_cast<Display*>(display_);
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!d || !c || !window_) return;
  // The answer is not waited for (a round trip on every tick): a refused grab is taken
  // again on the next one.
  const xcb_grab_keyboard_cookie_t cookie =
      xcb_grab_keyboard(c, 1, static_cast<xcb_window_t>(window_->winId()), XCB_CURRENT_TIME,
                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  xcb_discard_reply(c, cookie.sequence);
  XFlush(d);
  xcb_flush(c);
}

void X11KeyboardGrab::KeepKeyboardGrab() {
  // X ends a grab when its window is unmapped, and a popup of ours takes the grab over and
  // drops it as it closes, all without telling: so it is taken again on every tick, not
  // only for a new window. Grabbing again what we hold changes nothing.
  if (active_.load() && window_ && !QApplication::activePopupWidget()) grabOnWindow();
}

void X11KeyboardGrab::RemoveKeyboardGrab(NativeHandle) {
  // The filter stops at once; the grab itself also ends with our X connection.
  active_.store(false);
  if (auto* d = static_cast<Display*>(display_)) {
    XUngrabKeyboard(d, CurrentTime);
    XFlush(d);
  }
}

bool X11KeyboardGrab::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (!active_.load() || eventType != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  const uint8_t type = event->response_type & 0x7f;
  // X grants a grab only on a viewable window, and ends it when the window is unmapped: the
  // kiosk window is grabbed again on each map, a replaced native window included.
  if (type == XCB_MAP_NOTIFY) {
    if (window_ && reinterpret_cast<xcb_map_notify_event_t*>(event)->window == window_->winId())
      KeepKeyboardGrab();
    return false;
  }
  if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
  auto* d = static_cast<Display*>(display_);
  if (!d) return false;

  auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
  const KeySym sym = XkbKeycodeToKeysym(d, key->detail, 0, 0);
  KeyEvent input{virtualKeyOf(sym), (key->state & XCB_MOD_MASK_1) != 0};
  const KeyDecision decision = DecideKey(input, physicalState(d), ExitChordClosed(lockdown_));
  if (EndsHost(decision)) endHost_();
  if (refusedNotice_.Report(decision) && chordRefused_) chordRefused_();
  return Swallows(decision);
}

}  // namespace orv::host
