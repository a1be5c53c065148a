// The Windows probes of the environment monitor: the running processes, the CPU's and the
// firmware's traces of a virtual machine, the remote session; and the kiosk window's
// exclusion from screen capture.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "host/common/security_dispatcher.h"

// Windows 10 2004 and later; older MinGW headers lack it.
#ifndef WDA_EXCLUDEFROMCAPTURE
#define WDA_EXCLUDEFROMCAPTURE 0x00000011
#endif

namespace orv::host::win {

// The image names of a process snapshot (UTF-8), "AnyDesk.exe".
std::vector<std::string> RunningProcessNames();
EnvironmentFacts ProbeEnvironmentFacts();

// Capture and sharing tools see black instead of `window`: WDA_EXCLUDEFROMCAPTURE, or on
// Windows before 10 2004 WDA_MONITOR. Answers the affinity set (WDA_NONE when neither took).
DWORD ExcludeFromCapture(HWND window);
// Gives the window back to capture; the window of the last ExcludeFromCapture, if it exists.
void ReleaseCaptureExclusion();

}  // namespace orv::host::win
