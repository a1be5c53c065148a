// Child processes the host leaves behind (session wipe, installer) and two device queries.
#pragma once

#include <string>
#include <string_view>

namespace orv::host::win {

// Deletes the web view's session folder once the host has ended: a detached copy of the
// host, started with kSessionWipeFlag and this process's id, waits for it.
void ScheduleSessionWipe();

inline constexpr std::wstring_view kSessionWipeFlag = L"--wipe-webview-session";

// The process id after kSessionWipeFlag when this run is the wipe; zero otherwise.
unsigned long SessionWipeParent();

// The wipe run: waits (a minute at most) for the host `parent` to end, then deletes
// %LOCALAPPDATA%\TalvexorExamBrowser\WebView2Session by handle, following no link.
void WipeSessionFolderAfter(unsigned long parent);

// Starts the installer about a second later; false when nothing was started (empty path,
// a path cmd.exe would interpret, or the process could not be created). Its log goes into
// the machine-wide folder under the file name of `logPath`: an elevated installer writing
// into a folder the student owns could be pointed anywhere through a link.
bool LaunchInstaller(const std::wstring& installerPath, const std::wstring& logPath);

void MaximizeVolume();
bool HasMultipleMonitors();

}  // namespace orv::host::win
