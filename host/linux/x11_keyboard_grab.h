// The X11 form of the low-level keyboard hook: the kiosk window grabs the keyboard (keys typed
// with another client focused come to us), and a native event filter runs the shared key
// decision on every key event of the process before Qt sees it.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>

#include "host/common/key_decision.h"
#include "host/common/lockdown_state.h"
#include "host/linux/linux_lockdown_platform.h"

namespace orv::host {

class X11KeyboardGrab final : public KeyboardGrab, public QAbstractNativeEventFilter {
 public:
  // `endHost` runs for the exit and master chords and does not return; `chordRefused` once
  // for each holding of a refused exit chord.
  X11KeyboardGrab(const LockdownState& lockdown, std::function<void()> endHost,
                  std::function<void()> chordRefused);
  ~X11KeyboardGrab() override;

  NativeHandle InstallKeyboardGrab(QWidget& window) override;
  void RemoveKeyboardGrab(NativeHandle grab) override;
  void KeepKeyboardGrab() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  const LockdownState& lockdown_;
  std::function<void()> endHost_;
  std::function<void()> chordRefused_;
  RefusedChordNotice refusedNotice_;
  void* display_ = nullptr;  // Display*
  bool filterInstalled_ = false;
  std::atomic<bool> active_{false};
  QPointer<QWidget> window_;

  void grabOnWindow();
};

}  // namespace orv::host
