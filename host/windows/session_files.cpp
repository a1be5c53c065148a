#include "host/windows/session_files.h"

#include <windows.h>

#include <string>

#include "host/common/session_files.h"
#include "host/windows/device_services.h"
#include "host/windows/lockdown.h"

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
  CreateDirectoryA(kWindowsSessionFolder, nullptr);
  DeleteSessionMarker();
  const std::string text = FormatProctorOverride(NowUnixMs(), kOverrideReasonHost);
  const HANDLE file = CreateFileA(InFolder(kProctorOverrideName).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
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
