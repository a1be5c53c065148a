// The two files in the machine-wide folder that tell software outside this system whether an
// exam runs (the session marker) and whether its end was sanctioned (the proctor override).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv::host {

inline constexpr char kWindowsSessionFolder[] = "C:\\ProgramData\\TalvexorExamBrowser";
inline constexpr char kSessionMarkerName[] = "active_session.json";
inline constexpr char kProctorOverrideName[] = "proctor_override.json";

inline constexpr std::string_view kOverrideReasonHost = "master_hotkey";
inline constexpr std::string_view kOverrideReasonApp = "updater_or_override";
inline constexpr int64_t kOverridePeriodMs = 600000;

// Windows file time (100 ns since 1601-01-01 UTC) to milliseconds since 1970-01-01 UTC.
constexpr int64_t FileTimeToUnixMs(uint64_t fileTime) {
  return (static_cast<int64_t>(fileTime) - 116444736000000000LL) / 10000;
}

// {"override_until_ms":N,"reason":"R"} and a line feed, N = nowMs + ten minutes. `reason`
// is one of the two reasons above and is written as it stands.
std::string FormatProctorOverride(int64_t nowMs, std::string_view reason);

// {"code":"…","updated_at":N}, compact, the code as a JSON string with the standard escapes.
std::string FormatSessionMarker(std::string_view code, int64_t nowMs);

}  // namespace orv::host
