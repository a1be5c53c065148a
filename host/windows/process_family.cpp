#include "host/windows/process_family.h"

#include <atomic>
#include <vector>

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
  // The job's own list of its live processes: no process to open, and no name to trust.
  std::vector<ULONG_PTR> buffer(64);
  for (int attempt = 0; attempt < 8; ++attempt) {
    auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
    const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(ULONG_PTR));
    if (QueryInformationJobObject(job, JobObjectBasicProcessIdList, list, bytes, nullptr)) {
      for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i) {
        if (list->ProcessIdList[i] == processId) return true;
      }
      return false;
    }
    if (GetLastError() != ERROR_MORE_DATA) return false;
    buffer.resize(buffer.size() * 4);
  }
  return false;
}

}  // namespace orv::host::win
