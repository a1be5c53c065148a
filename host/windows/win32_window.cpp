#include "host/windows/win32_window.h"

#include "host/windows/system_library.h"

namespace orv::host::win {

namespace {

constexpr wchar_t kWindowClassName[] = L"TALVEXOR_EXAM_HOST_WINDOW";
constexpr int kIconResourceId = 101;
constexpr DWORD kDarkModeAttribute = 20;  // DWMWA_USE_IMMERSIVE_DARK_MODE

int g_liveWindows = 0;
bool g_classRegistered = false;

void RegisterWindowClass(WNDPROC proc) {
  if (g_classRegistered) return;
  WNDCLASSW windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = proc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kIconResourceId));
  windowClass.lpszClassName = kWindowClassName;
  g_classRegistered =
      RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Refused while a window of the class still exists (during its WM_DESTROY); the flag then
// stays set and the destructor tries again once the window is gone.
void UnregisterWindowClass() {
  if (g_classRegistered && UnregisterClassW(kWindowClassName, GetModuleHandleW(nullptr))) {
    g_classRegistered = false;
  }
}

// Present from Windows 10 1607; looked up so older systems simply skip it.
void EnableNonClientDpiScalingIfPresent(HWND window) {
  const HMODULE user32 = GetModuleHandleW(L"User32.dll");
  if (user32 == nullptr) return;
  using Fn = BOOL(WINAPI*)(HWND);
  const auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (fn != nullptr) fn(window);
}

}  // namespace

Win32Window::Win32Window() { ++g_liveWindows; }

Win32Window::~Win32Window() {
  --g_liveWindows;
  Destroy();
}

bool Win32Window::Create(const std::wstring& title, const Point&, const Size&) {
  OnDestroyed();
  Destroy();
  RegisterWindowClass(&Win32Window::WindowProc);
  const HWND window =
      CreateWindowExW(WS_EX_TOPMOST, kWindowClassName, title.c_str(), WS_POPUP | WS_VISIBLE, 0, 0,
                      GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                      nullptr, GetModuleHandleW(nullptr), this);
  if (window == nullptr) return false;
  UpdateTheme();
  return OnCreated();
}

void Win32Window::Destroy() {
  if (window_ != nullptr) DestroyWindow(window_);
  window_ = nullptr;
  if (g_liveWindows == 0) UnregisterWindowClass();
}

Win32Window* Win32Window::FromHandle(HWND window) {
  return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK Win32Window::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    EnableNonClientDpiScalingIfPresent(window);
    self->window_ = window;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  if (Win32Window* self = FromHandle(window)) {
    return self->HandleMessage(window, message, wparam, lparam);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      window_ = nullptr;
      // Later messages of a dying window must not reach an object that may be gone.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      OnDestroyed();
      if (g_liveWindows <= 1) UnregisterWindowClass();
      if (quitOnClose_) PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      if (childContent_ != nullptr) {
        const RECT area = GetClientArea();
        MoveWindow(childContent_, area.left, area.top, area.right - area.left,
                   area.bottom - area.top, TRUE);
      }
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE && childContent_ != nullptr) SetFocus(childContent_);
      return 0;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      UpdateTheme();
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

void Win32Window::SetChildContent(HWND content) {
  childContent_ = content;
  SetParent(content, window_);
  const RECT area = GetClientArea();
  MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
  SetFocus(content);
}

RECT Win32Window::GetClientArea() const {
  RECT area{};
  GetClientRect(window_, &area);
  return area;
}

void Win32Window::UpdateTheme() {
  DWORD light = 0;
  DWORD size = sizeof(light);
  if (RegGetValueW(
          HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
          L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS) {
    return;
  }
  const BOOL dark = light == 0 ? TRUE : FALSE;
  SetDwmWindowAttribute(window_, kDarkModeAttribute, &dark, sizeof(dark));
}

}  // namespace orv::host::win
