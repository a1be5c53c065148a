// A bound on the nesting of JSON that comes from outside (exam inputs, resolver replies, the
// session cache file). The parser reads any depth without recursing, but serialising,
// copying and comparing a value recurse once per level: thousands of nested arrays would
// overflow the stack. Deeper values are refused, at the depth the method codec allows.
#pragma once

#include <nlohmann/json.hpp>

namespace orv {

inline constexpr int kMaxJsonNesting = 64;

// True when no value in `json` lies inside more than `maxDepth` arrays and objects (the
// outermost one counted). Looks at most `maxDepth` levels down.
bool jsonNestingWithin(const nlohmann::ordered_json& json, int maxDepth = kMaxJsonNesting);

}  // namespace orv
