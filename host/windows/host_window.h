// The kiosk window: holds the application module's view, the security channel and the
// lockdown, and routes the guard's messages.
#pragma once

#include <memory>
#include <unordered_set>

#include "host/windows/engine_project.h"
#include "host/windows/host_actions.h"
#include "host/windows/view_controller.h"
#include "host/windows/win32_window.h"
#include "orv/method_channel.h"

namespace orv::host::win {

class HostWindow final : public Win32Window {
 public:
  explicit HostWindow(EngineProject project);
  ~HostWindow() override;

  // Top-most over the whole primary screen, shown maximised.
  void ShowFullScreen();
  // Posts WM_CLOSE as the host's own request, the one close honoured while locked down.
  void RequestClose();

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool OnCreated() override;
  void OnDestroyed() override;

 private:
  void ReportSecurityViolation();
  // One activity entry a window: the module logs every host event it receives.
  void ReportLoweredOverlay(HWND overlay);
  // WM_QUERYENDSESSION / WM_ENDSESSION: the PC is released before the session ends, and
  // locked again when the ending is called off.
  LRESULT HandleSessionEnd(UINT message, WPARAM wparam);
  // Passes a change of the window's visibility to the module, once per change.
  void ReportLifecycle(UINT message, WPARAM wparam);

  EngineProject project_;
  WindowsHostActions actions_;
  std::unique_ptr<ViewController> controller_;
  std::unique_ptr<MethodChannel> channel_;
  OrvAppLifecycleState lifecycle_ = ORV_APP_LIFECYCLE_RESUMED;
  bool closeRequested_ = false;
  std::unordered_set<HWND> reportedOverlays_;
  bool lockedBeforeSessionEnd_ = false;
};

}  // namespace orv::host::win
