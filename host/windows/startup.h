// What the host does before its window exists: the relaunch on the interactive desktop, the
// last-resort restore handlers and the console.
#pragma once

#include <windows.h>

namespace orv::host::win {

struct RelaunchResult {
  bool relaunched = false;  // a child ran on WinSta0\Default and was waited for
  DWORD exitCode = 0;       // the child's
};

// Starts a copy of the host on WinSta0\Default when this process runs on another desktop,
// and waits for it; the lockdown is released once more after the child ends.
RelaunchResult RelaunchOnDefaultDesktop(const wchar_t* commandLineTail);

// Unhandled-exception filter, console control handler, at-exit and abort / termination /
// interrupt signals: each runs ReleaseLockdown, then lets the process end as it would have.
void InstallRestoreHandlers();

// The console control handler: restores, then reports the event as not handled so that the
// default handling ends the process.
BOOL WINAPI RestoreOnConsoleEvent(DWORD event);

// Attaches to the parent's console; under a debugger without one, opens a console.
void AttachConsoleIfAny();

}  // namespace orv::host::win
