// Whether the program can be changed by users who are not administrators: an elevated host
// would run whatever such a user put in its folder or its module.
#pragma once

#include <windows.h>

#include <string>

namespace orv::host::win {

// Owner and every allow entry that grants a write right are SYSTEM, Administrators or
// TrustedInstaller (entries that only pass on to children are left aside). A missing DACL
// lets everyone write.
bool OnlyAdministratorsCanWrite(PSECURITY_DESCRIPTOR descriptor);

// The path's own security; false when it cannot be read.
bool OnlyAdministratorsCanWrite(const std::wstring& path);

// The executable's folder, its data folder and the module. Empty when they are trusted,
// otherwise the first path that is not.
std::wstring FirstWritableProgramPath();

}  // namespace orv::host::win
