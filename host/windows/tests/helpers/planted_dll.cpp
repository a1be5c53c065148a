// A DLL a student could plant beside the executable under the name of a system DLL the host
// uses (built as dwmapi.dll and wtsapi32.dll). Loaded, it creates the file named by
// ORV_TEST_PLANTED_LOG; it exports what the host would import, so an import of it would
// load.
#include <windows.h>

extern "C" {

__declspec(dllexport) HRESULT WINAPI DwmSetWindowAttribute(HWND, DWORD, LPCVOID, DWORD) {
  return E_FAIL;
}
__declspec(dllexport) BOOL WINAPI WTSRegisterSessionNotification(HWND, DWORD) { return FALSE; }
__declspec(dllexport) BOOL WINAPI WTSUnRegisterSessionNotification(HWND) { return FALSE; }

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"ORV_TEST_PLANTED_LOG", path, MAX_PATH);
  if (n > 0 && n < MAX_PATH) {
    CloseHandle(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  }
  return TRUE;
}
}
