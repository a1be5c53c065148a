// Child processes the host leaves behind (session wipe, installer) and two device queries.
#pragma once

#include <string>

namespace orv::host::win {

// Deletes the web view's session folder about two seconds later, from a detached cmd.exe.
void ScheduleSessionWipe();

// Starts the installer about a second later; false when nothing was started (empty path,
// a path cmd.exe would interpret, or the process could not be created).
bool LaunchInstaller(const std::wstring& installerPath, const std::wstring& logPath);

void MaximizeVolume();
bool HasMultipleMonitors();

}  // namespace orv::host::win
