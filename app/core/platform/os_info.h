// What the platform says about the operating system, for problem reports.
#pragma once

#include <QString>
#include <optional>

namespace orv {

// The operating system's version text, or nothing when the platform cannot tell.
std::optional<QString> osVersionText();

}  // namespace orv
