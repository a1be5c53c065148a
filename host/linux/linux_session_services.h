// The Linux host's file and process routines behind the channel: the override file, the
// session marker, the delayed web-view session wipe, the installer hand-off and the volume.
// Children are started with their arguments as argv; no path is ever spliced into a shell line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv::host::linux_host {

struct SessionFolders {
  std::string machineDataDir;     // shared with the module and other software on the PC
  std::string webViewSessionDir;  // the module's persistent web profile

  static SessionFolders forThisMachine();
};

// Deletes the session marker, then writes {"override_until_ms":now+10min,"reason":"<reason>"}
// into machineDataDir; a failure is one line on stderr.
void WriteOverride(const SessionFolders& folders, int64_t nowMs, std::string_view reason);
void DeleteMarker(const SessionFolders& folders);
// Removes the session folder about two seconds after this call, from a detached child that
// outlives the host. Does nothing for an empty folder.
void ScheduleWipe(const SessionFolders& folders);
// Starts the installer about a second from now, detached, with the log path as an argument.
// False when the installer path is empty, not an executable file, or the start failed.
bool LaunchInstallerDetached(const std::string& installerPath, const std::string& logPath);
// Full volume on the default sink, best effort (PulseAudio or PipeWire's pactl).
void MaximizeVolume();

}  // namespace orv::host::linux_host
