// The system DLLs the host uses beyond the loader's own, resolved at run time from the
// system folder only. As imports they would be looked for beside the executable first,
// where a planted copy would run elevated.
#pragma once

#include <windows.h>

namespace orv::host::win {

// First thing in the process: later loads search the system folder and the program's
// folder, never the current folder or PATH.
void RestrictDllSearch();

// WTSRegisterSessionNotification (this session only) / WTSUnRegisterSessionNotification.
void RegisterSessionNotification(HWND window);
void UnregisterSessionNotification(HWND window);

// The session's client protocol (WTSQuerySessionInformation, WTSClientProtocolType): 0 the
// console, 1 ICA, 2 RDP; 0 when it cannot be read.
unsigned short SessionClientProtocol();

// DwmSetWindowAttribute.
void SetDwmWindowAttribute(HWND window, DWORD attribute, const void* value, DWORD size);

}  // namespace orv::host::win
