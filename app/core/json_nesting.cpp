#include "app/core/json_nesting.h"

namespace orv {

bool jsonTextNestingWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;  // the escaped character cannot end the string
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

bool jsonNestingWithin(const nlohmann::ordered_json& json, int maxDepth) {
  if (!json.is_structured()) return true;
  if (maxDepth <= 0) return false;
  for (const auto& child : json)
    if (!jsonNestingWithin(child, maxDepth - 1)) return false;
  return true;
}

}  // namespace orv
