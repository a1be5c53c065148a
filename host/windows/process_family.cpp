#include "host/windows/process_family.h"

#include <atomic>

namespace orv::host::win {

namespace {

// Set once at start-up and kept until the process ends.
std::atomic<HANDLE> g_job{nullptr};

}  // namespace

bool FormHostProcessFamily() {
  if (g_job.load() != nullptr) return true;
  // No limits: in particular no breakaway, so a descendant cannot leave the job.
  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return false;
  if (!AssignProcessToJobObject(job, GetCurrentProcess())) {
    CloseHandle(job);
    return false;
  }
  g_job.store(job);
  return true;
}

bool IsHostFamilyProcess(DWORD processId) {
  if (processId == GetCurrentProcessId()) return true;
  const HANDLE job = g_job.load();
  if (job == nullptr) return false;
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (process == nullptr) return false;
  BOOL inJob = FALSE;
  const bool read = IsProcessInJob(process, job, &inJob) != 0;
  CloseHandle(process);
  return read && inJob;
}

}  // namespace orv::host::win
