// The calling thread's stack as the platform can tell it, for error-log entries.
#pragma once

#include <QString>
#include <optional>

namespace orv {

// One frame a line, innermost first, without this function's own frame; nothing where the
// platform offers no stack walk. Names are demangled when the binary exports them, else the
// line gives the module and offset (enough for addr2line).
std::optional<QString> currentStackTrace();

}  // namespace orv
