// A small top-level window base: class registration, message routing, theme, DPI, the one
// child content and its focus.
#pragma once

#include <windows.h>

#include <string>

namespace orv::host::win {

class Win32Window {
 public:
  struct Point {
    int x = 0;
    int y = 0;
  };
  struct Size {
    int width = 0;
    int height = 0;
  };

  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window top-most, pop-up and visible over the whole primary screen; the
  // origin and size are not used. False when the window or OnCreated fails.
  bool Create(const std::wstring& title, const Point& origin, const Size& size);

  HWND GetHandle() const { return window_; }
  void SetQuitOnClose(bool quit) { quitOnClose_ = quit; }
  // Re-parents `content` into this window, fills the client area with it and focuses it.
  void SetChildContent(HWND content);
  RECT GetClientArea() const;

 protected:
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  virtual bool OnCreated() { return true; }
  virtual void OnDestroyed() {}

  HWND ChildContent() const { return childContent_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static Win32Window* FromHandle(HWND window);
  void UpdateTheme();
  void Destroy();

  HWND window_ = nullptr;
  HWND childContent_ = nullptr;
  bool quitOnClose_ = false;
};

}  // namespace orv::host::win
