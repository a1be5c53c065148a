// UTF-8 <-> UTF-16 at the edges of the host (command line, channel strings).
#pragma once

#include <string>
#include <string_view>

namespace orv::host::win {

// Invalid input gives an empty string.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

}  // namespace orv::host::win
