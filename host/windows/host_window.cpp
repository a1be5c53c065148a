#include "host/windows/host_window.h"

#include <optional>

#include "host/windows/foreground_guard.h"
#include "host/windows/lockdown.h"
#include "host/windows/text_conversion.h"

namespace orv::host::win {

namespace {

// What a message of the host window says of the student seeing the application: the module's
// view is a child window and never receives these itself.
std::optional<OrvAppLifecycleState> LifecycleOf(UINT message, WPARAM wparam) {
  if (message == WM_SIZE) {
    if (wparam == SIZE_MINIMIZED) return ORV_APP_LIFECYCLE_PAUSED;
    if (wparam == SIZE_RESTORED || wparam == SIZE_MAXIMIZED) return ORV_APP_LIFECYCLE_RESUMED;
  } else if (message == WM_SHOWWINDOW) {
    return wparam ? ORV_APP_LIFECYCLE_RESUMED : ORV_APP_LIFECYCLE_PAUSED;
  }
  return std::nullopt;
}

}  // namespace

HostWindow::HostWindow(EngineProject project)
    : project_(std::move(project)),
      actions_([this] { return GetHandle(); }, [this] { RequestClose(); }) {}

HostWindow::~HostWindow() {
  ReleaseLockdown();
  channel_.reset();
  controller_.reset();
}

bool HostWindow::OnCreated() {
  if (!Win32Window::OnCreated()) return false;
  const RECT area = GetClientArea();
  channel_.reset();
  controller_ = ViewController::Create(area.right - area.left, area.bottom - area.top, project_);
  if (!controller_ || controller_->engine() == nullptr || controller_->view() == nullptr) {
    return false;
  }
  // The audio player and the web view live inside the module (Qt Multimedia, Qt WebEngine),
  // so there are no separate native extensions to register with the engine.
  SetChildContent(controller_->view());

  channel_ = std::make_unique<MethodChannel>(controller_->messenger(), kSecurityChannelName);
  channel_->setMethodCallHandler(
      [this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        DispatchSecurityCall(actions_, call, *result);
      });

  ApplyLockdown(GetHandle());
  controller_->SetNextFrameCallback([this] {
    ShowFullScreen();
    BringHostToFront(GetHandle());
  });
  controller_->ForceRedraw();
  return true;
}

void HostWindow::OnDestroyed() {
  ReleaseLockdown();
  // The channel talks through the controller's messenger, so it goes first.
  channel_.reset();
  controller_.reset();
}

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Before the module's look: neither may be taken from the host.
  switch (message) {
    case WM_CLOSE:
      // Any process can post WM_CLOSE; the system's own ending comes as WM_ENDSESSION.
      if (Lockdown().active.load() && !closeRequested_) return 0;
      break;
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
      return HandleSessionEnd(message, wparam);
    default:
      break;
  }
  if (controller_) {
    if (const auto result =
            controller_->HandleTopLevelWindowProc(window, message, wparam, lparam)) {
      return *result;
    }
  }
  switch (message) {
    case WM_FONTCHANGE:
      if (controller_) controller_->ReloadSystemFonts();
      break;
    case kExitChordRefusedMessage:
      if (channel_) SendExitChordRefused(*channel_);
      return 0;
    case WM_SIZE:
    case WM_SHOWWINDOW:
      ReportLifecycle(message, wparam);
      break;
    case WM_ACTIVATE:
    case WM_TIMER:
    case WM_WTSSESSION_CHANGE:
    case kReassertForegroundMessage:
      if (const auto result =
              HandleGuardMessage(window, message, wparam, lparam,
                                 {[this] { ReportSecurityViolation(); },
                                  [this](HWND overlay) { ReportLoweredOverlay(overlay); }})) {
        return *result;
      }
      break;
    default:
      break;
  }
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}

LRESULT HostWindow::HandleSessionEnd(UINT message, WPARAM wparam) {
  if (message == WM_QUERYENDSESSION) {
    lockedBeforeSessionEnd_ = lockedBeforeSessionEnd_ || Lockdown().active.load();
    ReleaseLockdown();
    return TRUE;
  }
  if (wparam) {
    ReleaseLockdown();
  } else if (lockedBeforeSessionEnd_) {
    ApplyLockdown(GetHandle());
  }
  lockedBeforeSessionEnd_ = false;
  return 0;
}

void HostWindow::RequestClose() {
  const HWND window = GetHandle();
  if (window == nullptr) return;
  closeRequested_ = true;
  PostMessageW(window, WM_CLOSE, 0, 0);
}

void HostWindow::ReportLoweredOverlay(HWND overlay) {
  if (!channel_ || !reportedOverlays_.insert(overlay).second) return;
  wchar_t title[256] = {};
  GetWindowTextW(overlay, title, 256);
  DWORD pid = 0;
  GetWindowThreadProcessId(overlay, &pid);
  std::wstring program;
  if (const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
    wchar_t image[MAX_PATH];
    DWORD size = MAX_PATH;
    if (QueryFullProcessImageNameW(process, 0, image, &size)) program.assign(image, size);
    CloseHandle(process);
  }
  program = program.substr(program.find_last_of(L'\\') + 1);
  SendLockdownActivity(*channel_, "WINDOW_ABOVE_LOWERED",
                       WideToUtf8(program) + ": " + WideToUtf8(title));
}

void HostWindow::ReportSecurityViolation() {
  if (!channel_) return;
  SendSecurityViolation(*channel_);
}

void HostWindow::ReportLifecycle(UINT message, WPARAM wparam) {
  const std::optional<OrvAppLifecycleState> state = LifecycleOf(message, wparam);
  if (!state || *state == lifecycle_ || !controller_) return;
  lifecycle_ = *state;
  controller_->NotifyLifecycle(*state);
}

void HostWindow::ShowFullScreen() {
  const HWND window = GetHandle();
  if (window == nullptr) return;
  SetWindowPos(window, HWND_TOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN),
               GetSystemMetrics(SM_CYSCREEN), SWP_SHOWWINDOW | SWP_FRAMECHANGED);
  ShowWindow(window, SW_SHOWMAXIMIZED);
}

}  // namespace orv::host::win
