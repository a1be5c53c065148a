#include "host/windows/system_library.h"

#include <wtsapi32.h>

namespace orv::host::win {

namespace {

template <typename Fn>
Fn SystemFunction(const wchar_t* library, const char* name) {
  const HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

using RegisterFn = BOOL(WINAPI*)(HWND, DWORD);
using UnregisterFn = BOOL(WINAPI*)(HWND);
using DwmSetFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
using QuerySessionFn = BOOL(WINAPI*)(HANDLE, DWORD, WTS_INFO_CLASS, LPWSTR*, DWORD*);
using FreeMemoryFn = void(WINAPI*)(PVOID);

}  // namespace

void RestrictDllSearch() {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
}

void RegisterSessionNotification(HWND window) {
  static const auto fn =
      SystemFunction<RegisterFn>(L"wtsapi32.dll", "WTSRegisterSessionNotification");
  if (fn != nullptr) fn(window, NOTIFY_FOR_THIS_SESSION);
}

void UnregisterSessionNotification(HWND window) {
  static const auto fn =
      SystemFunction<UnregisterFn>(L"wtsapi32.dll", "WTSUnRegisterSessionNotification");
  if (fn != nullptr) fn(window);
}

unsigned short SessionClientProtocol() {
  static const auto query =
      SystemFunction<QuerySessionFn>(L"wtsapi32.dll", "WTSQuerySessionInformationW");
  static const auto release = SystemFunction<FreeMemoryFn>(L"wtsapi32.dll", "WTSFreeMemory");
  if (query == nullptr || release == nullptr) return 0;
  LPWSTR buffer = nullptr;
  DWORD bytes = 0;
  unsigned short protocol = 0;
  if (query(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, WTSClientProtocolType, &buffer,
            &bytes)) {
    if (buffer && bytes >= sizeof(USHORT)) protocol = *reinterpret_cast<USHORT*>(buffer);
    release(buffer);
  }
  return protocol;
}

void SetDwmWindowAttribute(HWND window, DWORD attribute, const void* value, DWORD size) {
  static const auto fn = SystemFunction<DwmSetFn>(L"dwmapi.dll", "DwmSetWindowAttribute");
  if (fn != nullptr) fn(window, attribute, value, size);
}

}  // namespace orv::host::win
