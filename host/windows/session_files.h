// The host's writers of the shared session files, and the master exit that uses them.
#pragma once

namespace orv::host::win {

// Deletes the session marker and writes the proctor override (reason "master_hotkey").
// Failures are silent.
void WriteOverrideFile();
void DeleteSessionMarker();

// Override, session wipe, release, then the process ends with code 0 at once.
[[noreturn]] void PerformMasterExit();

}  // namespace orv::host::win
