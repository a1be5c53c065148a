#include "host/windows/session_files.h"

#include <windows.h>

#include <string>

#include "host/common/session_files.h"
#include "host/windows/device_services.h"
#include "host/windows/lockdown.h"
#include "host/windows/machine_folder.h"
#include "host/windows/text_conversion.h"

namespace orv::host::win {

namespace {

std::string InFolder(const char* name) { return std::string(kWindowsSessionFolder) + "\\" + name; }

int64_t NowUnixMs() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const uint64_t fileTime =
      (static_cast<uint64_t>(now.dwHighDateTime) << 32) | static_cast<uint64_t>(now.dwLowDateTime);
  return FileTimeToUnixMs(fileTime);
}

}  // namespace

void DeleteSessionMarker() { DeleteFileA(InFolder(kSessionMarkerName).c_str()); }

void WriteOverrideFile() {
  // Secured at start-up; made afresh if it went since. The write follows no link either way.
  if (GetFileAttributesW(kMachineFolder) == INVALID_FILE_ATTRIBUTES) SecureFolder(kMachineFolder);
  DeleteSessionMarker();
  const std::string text = FormatProctorOverride(NowUnixMs(), kOverrideReasonHost);
  WriteFileNoFollow(std::wstring(kMachineFolder) + L"\\" + Utf8ToWide(kProctorOverrideName), text);
}

void PerformMasterExit() {
  WriteOverrideFile();
  ScheduleSessionWipe();
  ReleaseLockdown();
  // At once: the module gets no chance to run its own clean-up.
  TerminateProcess(GetCurrentProcess(), 0);
  ExitProcess(0);
}

}  // namespace orv::host::win
