// The "ProductName" strings of a program's version resource as Windows reads them
// (GetFileVersionInfoW, VerQueryValueW), one per translation the resource lists. Plain C++ and
// Win32, so it also builds without Qt.
#pragma once

#include <string>

#include "app/core/platform/pe_version_info.h"

namespace orv::win32 {

#ifdef _WIN32
peinfo::ProductNames productNamesOfFile(const std::wstring& path);
#endif

}  // namespace orv::win32
