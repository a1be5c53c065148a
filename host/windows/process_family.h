// The host's own process and every process started from it. A job object holds them: a
// child joins its parent's job as it starts and cannot leave it, so no other program can
// pass for one of them, whatever its file is called.
#pragma once

#include <windows.h>

namespace orv::host::win {

// Puts this process into a new job, so that its later children and theirs join it. False
// when the system refuses; then only this process counts.
bool FormHostProcessFamily();

// This process, or one started from it after FormHostProcessFamily.
bool IsHostFamilyProcess(DWORD processId);

}  // namespace orv::host::win
