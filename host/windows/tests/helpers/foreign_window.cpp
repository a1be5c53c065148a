// Another program's window: shows itself, takes the foreground, creates the file named by
// its first argument, then runs until it is ended. A second argument, a window handle in
// decimal, makes that window its owner. Built also as msedgewebview2.exe.
#include <windows.h>

#include <shellapi.h>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW cls{};
  cls.lpfnWndProc = &DefWindowProcW;
  cls.hInstance = instance;
  cls.lpszClassName = L"OrvForeignWindow";
  RegisterClassW(&cls);
  const HWND owner =
      argc > 2 ? reinterpret_cast<HWND>(static_cast<INT_PTR>(_wtoi64(argv[2]))) : nullptr;
  const HWND window =
      CreateWindowExW(WS_EX_TOPMOST, L"OrvForeignWindow", L"foreign", WS_POPUP | WS_VISIBLE, 100,
                      100, 300, 200, nullptr, nullptr, instance, nullptr);
  // Set afterwards: created owned, the window would wait on the owner's thread, which a test
  // may keep from handling messages.
  if (owner != nullptr) SetWindowLongPtrW(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  SetForegroundWindow(window);
  if (argc > 1)
    CloseHandle(CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
