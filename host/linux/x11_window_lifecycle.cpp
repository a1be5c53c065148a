#include "host/linux/x11_window_lifecycle.h"

#include <xcb/xcb.h>
#include <QCoreApplication>
#include <QEvent>

namespace orv::host {

X11WindowLifecycle::X11WindowLifecycle(QWidget& window, Report report)
    : window_(&window), report_(std::move(report)) {
  window.installEventFilter(this);
  QCoreApplication::instance()->installNativeEventFilter(this);
}

X11WindowLifecycle::~X11WindowLifecycle() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
  if (window_) window_->removeEventFilter(this);
}

bool X11WindowLifecycle::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (!window_ || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  const uint8_t type = event->response_type & 0x7f;
  const auto id = static_cast<xcb_window_t>(window_->winId());
  if (type == XCB_UNMAP_NOTIFY &&
      reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == id) {
    change(ORV_APP_LIFECYCLE_PAUSED);
  } else if (type == XCB_MAP_NOTIFY &&
             reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == id) {
    if (!window_->isMinimized()) change(ORV_APP_LIFECYCLE_RESUMED);
  }
  return false;  // Qt still handles the event
}

bool X11WindowLifecycle::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::WindowStateChange)
    change(window_->isMinimized() ? ORV_APP_LIFECYCLE_PAUSED : ORV_APP_LIFECYCLE_RESUMED);
  return false;
}

void X11WindowLifecycle::change(OrvAppLifecycleState state) {
  if (state == state_) return;
  state_ = state;
  if (report_) report_(state);
}

}  // namespace orv::host
