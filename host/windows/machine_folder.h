// The machine-wide folder that the host and the module write their shared files into, and
// the one writer the host uses there. Ordinary users may create folders under ProgramData,
// so a student could create this folder first and plant links where an elevated host writes.
#pragma once

#include <string>
#include <string_view>

namespace orv::host::win {

inline constexpr wchar_t kMachineFolder[] = L"C:\\ProgramData\\TalvexorExamBrowser";
// Where the module stages downloaded installers before it checks and starts them.
inline constexpr wchar_t kInstallersFolder[] = L"C:\\ProgramData\\TalvexorExamBrowser\\installers";

// Owner Administrators; SYSTEM and Administrators full control, Users read; nothing inherited.
inline constexpr wchar_t kMachineFolderSddl[] =
    L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

// Makes `folder` a real folder with the DACL above. A folder that is already trusted stays;
// anything else standing there (a folder of another owner or with a DACL that lets others
// write, a link, a file) is moved aside under a unique name, never adopted, and a fresh
// folder is created. False when that fails or the result is not trusted: nothing may then be
// staged there.
bool SecureFolder(const std::wstring& folder);

// The machine-wide folder and its installers sub-folder; one line on the console when they
// cannot be made trusted.
bool SecureMachineFolders();

// Writes `bytes` into a new temporary beside `path` (CREATE_NEW, so no existing name or link
// is opened) and renames it over `path`. Refuses a target that is a reparse point or a
// folder. The rename replaces the name itself, so a hard link's other names keep their bytes.
bool WriteFileNoFollow(const std::wstring& path, std::string_view bytes);

}  // namespace orv::host::win
