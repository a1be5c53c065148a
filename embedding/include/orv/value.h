// The values a method channel carries: null, bool, int32, int64, double, string, list, map.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orv {

class Value;
using ValueList = std::vector<Value>;
// Keeps the order the pairs were written in, so a decoded map re-encodes to the same bytes.
using ValueMap = std::vector<std::pair<Value, Value>>;

class Value {
 public:
  using Storage = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                               ValueList, ValueMap>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool v) : storage_(v) {}
  Value(int32_t v) : storage_(v) {}
  Value(int64_t v) : storage_(v) {}
  Value(double v) : storage_(v) {}
  Value(std::string v) : storage_(std::move(v)) {}
  Value(std::string_view v) : storage_(std::string(v)) {}
  Value(const char* v) : storage_(std::string(v)) {}
  Value(ValueList v) : storage_(std::move(v)) {}
  Value(ValueMap v) : storage_(std::move(v)) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(storage_); }
  bool isBool() const { return std::holds_alternative<bool>(storage_); }
  bool isInt32() const { return std::holds_alternative<int32_t>(storage_); }
  bool isInt64() const { return std::holds_alternative<int64_t>(storage_); }
  bool isDouble() const { return std::holds_alternative<double>(storage_); }
  bool isString() const { return std::holds_alternative<std::string>(storage_); }
  bool isList() const { return std::holds_alternative<ValueList>(storage_); }
  bool isMap() const { return std::holds_alternative<ValueMap>(storage_); }

  // Accessors for a known kind; calling the wrong one is a programming error (throws
  // std::bad_variant_access), so check the kind first or use the find/as helpers.
  bool asBool() const { return std::get<bool>(storage_); }
  int32_t asInt32() const { return std::get<int32_t>(storage_); }
  int64_t asInt64() const { return std::get<int64_t>(storage_); }
  double asDouble() const { return std::get<double>(storage_); }
  const std::string& asString() const { return std::get<std::string>(storage_); }
  const ValueList& asList() const { return std::get<ValueList>(storage_); }
  const ValueMap& asMap() const { return std::get<ValueMap>(storage_); }
  ValueList& asList() { return std::get<ValueList>(storage_); }
  ValueMap& asMap() { return std::get<ValueMap>(storage_); }

  // Map lookup by string key: the first pair whose key is that string, else nullptr
  // (also when this value is not a map).
  const Value* find(std::string_view key) const;
  // The bool / string under `key` when this is a map holding one there.
  std::optional<bool> boolAt(std::string_view key) const;
  std::optional<std::string> stringAt(std::string_view key) const;

  const Storage& storage() const { return storage_; }
  friend bool operator==(const Value& a, const Value& b) { return a.storage_ == b.storage_; }

 private:
  Storage storage_;
};

}  // namespace orv
