// Plays the shell: one Shell_TrayWnd and two Shell_SecondaryTrayWnd windows, shown. Creates
// the file named by its first argument once they exist, then runs until it is ended.
//
// Like the real taskbars they are top-most tool windows that never take activation. A
// taskbar that had been activated becomes a window Wine's X11 driver thinks a window manager
// looks after, and hiding it then blocks this thread for about two seconds waiting for a
// window manager that Xvfb does not have; the hides queue up one after another.
#include <windows.h>

#include <shellapi.h>

#include <initializer_list>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  for (const wchar_t* name : {L"Shell_TrayWnd", L"Shell_SecondaryTrayWnd"}) {
    WNDCLASSW cls{};
    cls.lpfnWndProc = &DefWindowProcW;
    cls.hInstance = instance;
    cls.lpszClassName = name;
    RegisterClassW(&cls);
  }
  constexpr DWORD kShellStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
  ShowWindow(CreateWindowExW(kShellStyle, L"Shell_TrayWnd", L"", WS_POPUP, 0, 760, 400, 40, nullptr,
                             nullptr, instance, nullptr),
             SW_SHOWNOACTIVATE);
  for (int i = 0; i < 2; ++i) {
    ShowWindow(CreateWindowExW(kShellStyle, L"Shell_SecondaryTrayWnd", L"", WS_POPUP, 400 + 200 * i,
                               760, 200, 40, nullptr, nullptr, instance, nullptr),
               SW_SHOWNOACTIVATE);
  }
  if (argc > 1)
    CloseHandle(CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
