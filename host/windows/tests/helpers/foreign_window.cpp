// Another program's window: shows itself, takes the foreground, creates the file named by
// its first argument, then runs until it is ended. A second argument, a window handle in
// decimal, makes that window its owner; "overlay" makes it a top-most window that never
// takes activation or the foreground. Built also as msedgewebview2.exe.
#include <windows.h>

#include <shellapi.h>

#include <string_view>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW cls{};
  cls.lpfnWndProc = &DefWindowProcW;
  cls.hInstance = instance;
  cls.lpszClassName = L"OrvForeignWindow";
  RegisterClassW(&cls);
  const bool overlay = argc > 2 && std::wstring_view(argv[2]) == L"overlay";
  const HWND owner = argc > 2 && !overlay
                         ? reinterpret_cast<HWND>(static_cast<INT_PTR>(_wtoi64(argv[2])))
                         : nullptr;
  const HWND window =
      CreateWindowExW(WS_EX_TOPMOST | (overlay ? WS_EX_NOACTIVATE : 0), L"OrvForeignWindow",
                      overlay ? L"overlay" : L"foreign", WS_POPUP, 100, 100, 300, 200, nullptr,
                      nullptr, instance, nullptr);
  ShowWindow(window, overlay ? SW_SHOWNOACTIVATE : SW_SHOW);
  // Set afterwards: created owned, the window would wait on the owner's thread, which a test
  // may keep from handling messages.
  if (owner != nullptr)
    SetWindowLongPtrW(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  if (!overlay) SetForegroundWindow(window);
  if (argc > 1)
    CloseHandle(CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
