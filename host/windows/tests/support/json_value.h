// Channel values as JSON text for test scripts and logs: null, bool, integers, strings,
// lists and maps (keys in their order).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orv/value.h"

namespace orv::test {

std::string ToJson(const Value& value);
std::optional<Value> ParseJson(std::string_view text);

}  // namespace orv::test
