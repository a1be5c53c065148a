#include "orv/value.h"

namespace orv {

const Value* Value::find(std::string_view key) const {
  if (!isMap()) return nullptr;
  for (const auto& [k, v] : asMap()) {
    if (k.isString() && k.asString() == key) return &v;
  }
  return nullptr;
}

std::optional<bool> Value::boolAt(std::string_view key) const {
  const Value* v = find(key);
  if (v && v->isBool()) return v->asBool();
  return std::nullopt;
}

std::optional<std::string> Value::stringAt(std::string_view key) const {
  const Value* v = find(key);
  if (v && v->isString()) return v->asString();
  return std::nullopt;
}

}  // namespace orv
