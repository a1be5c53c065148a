#include "app/core/models/json_nesting.h"

namespace orv {

bool jsonNestingWithin(const nlohmann::ordered_json& json, int maxDepth) {
  if (!json.is_structured()) return true;
  if (maxDepth <= 0) return false;
  for (const auto& child : json)
    if (!jsonNestingWithin(child, maxDepth - 1)) return false;
  return true;
}

}  // namespace orv
