// Tells when the kiosk window stops or starts being seen: unmapped or minimised (paused),
// mapped or restored (resumed), from the X server's map/unmap notifications for the window
// and Qt's window-state changes. Each change is reported once.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "orv/embedder.h"

namespace orv::host {

class X11WindowLifecycle final : public QObject, public QAbstractNativeEventFilter {
 public:
  using Report = std::function<void(OrvAppLifecycleState)>;

  // Watches `window` (a top-level widget) until destroyed; the window starts as resumed.
  X11WindowLifecycle(QWidget& window, Report report);
  ~X11WindowLifecycle() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void change(OrvAppLifecycleState state);

  QPointer<QWidget> window_;
  Report report_;
  OrvAppLifecycleState state_ = ORV_APP_LIFECYCLE_RESUMED;
};

}  // namespace orv::host
