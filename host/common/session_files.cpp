#include "host/common/session_files.h"

#include <cstdio>

namespace orv::host {

std::string FormatProctorOverride(int64_t nowMs, std::string_view reason) {
  std::string text = "{\"override_until_ms\":";
  text += std::to_string(nowMs + kOverridePeriodMs);
  text += ",\"reason\":\"";
  text += reason;
  text += "\"}\n";
  return text;
}

std::string FormatSessionMarker(std::string_view code, int64_t nowMs) {
  std::string text = "{\"code\":\"";
  for (const char c : code) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        text += "\\\"";
        break;
      case '\\':
        text += "\\\\";
        break;
      case '\b':
        text += "\\b";
        break;
      case '\f':
        text += "\\f";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      case '\t':
        text += "\\t";
        break;
      default:
        if (u < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
          text += escaped;
        } else {
          text += c;
        }
    }
  }
  text += "\",\"updated_at\":";
  text += std::to_string(nowMs);
  text += '}';
  return text;
}

}  // namespace orv::host
