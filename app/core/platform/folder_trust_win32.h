// Whether a folder on Windows is one only administrators can change: owned by the
// Administrators group or SYSTEM, and no access-allowed entry of its DACL gives anyone else a
// right to add, change or delete what is in it. Plain C++ and Win32, so it also builds without
// Qt.
#pragma once

#include <string>

namespace orv::win32 {

#ifdef _WIN32
// Empty when the folder is trusted; otherwise why it is not (English, for the log).
std::string folderTrustProblem(const std::wstring& folder);
// The same judgement of a security descriptor (a SECURITY_DESCRIPTOR*) with owner and DACL.
std::string securityTrustProblem(void* descriptor);
#endif

}  // namespace orv::win32
