// What undoes the lockdown policies at the next logon when the PC lost power while they were
// in force. The user's rows: a RunOnce entry in that user's hive starting the small restore
// program, which needs no elevation (Windows elevates no Run or RunOnce program). The
// machine's rows: a scheduled task that runs the same program as SYSTEM at any logon.
#pragma once

#include <string>
#include <string_view>

namespace orv::host::win {

inline constexpr wchar_t kRestoreProgramName[] = L"orv_restore_lockdown.exe";
inline constexpr wchar_t kRestoreEntryName[] = L"TalvexorExamBrowserRestore";
inline constexpr wchar_t kRestoreTaskName[] = L"TalvexorExamBrowserRestore";
// The restore program's argument for the machine's rows (the task's run).
inline constexpr std::wstring_view kMachineRestoreFlag = L"--machine";

// The restore program beside the running executable; empty when its path cannot be read.
std::wstring RestoreProgramPath();

// The task definition: a logon trigger, SYSTEM, `program` with kMachineRestoreFlag.
std::wstring RestoreTaskXml(std::wstring_view program);

void ArmUserRestore();
// True when there was an entry to remove.
bool DisarmUserRestore();
// Through the system's schtasks.exe; the definition is staged beside the program, never in
// a folder the user can write. False when the task was not created.
bool ArmMachineRestore();
void DisarmMachineRestore();

}  // namespace orv::host::win
