// Value comparison for tests and fuzzing: doubles compare by their bits, so NaN equals the
// same NaN and -0.0 differs from 0.0, which is what "survives the codec unchanged" means.
#pragma once

#include <bit>
#include <cstdint>
#include <ostream>
#include <string>

#include "orv/value.h"

namespace orv {

inline bool sameValue(const Value& a, const Value& b) {
  if (a.storage().index() != b.storage().index()) return false;
  if (a.isDouble()) {
    return std::bit_cast<uint64_t>(a.asDouble()) == std::bit_cast<uint64_t>(b.asDouble());
  }
  if (a.isList()) {
    const ValueList& x = a.asList();
    const ValueList& y = b.asList();
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
      if (!sameValue(x[i], y[i])) return false;
    }
    return true;
  }
  if (a.isMap()) {
    const ValueMap& x = a.asMap();
    const ValueMap& y = b.asMap();
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
      if (!sameValue(x[i].first, y[i].first) || !sameValue(x[i].second, y[i].second)) {
        return false;
      }
    }
    return true;
  }
  return a == b;
}

// Readable failure messages in GoogleTest.
inline void PrintTo(const Value& v, std::ostream* os) {
  if (v.isNull()) {
    *os << "null";
  } else if (v.isBool()) {
    *os << (v.asBool() ? "true" : "false");
  } else if (v.isInt32()) {
    *os << v.asInt32();
  } else if (v.isInt64()) {
    *os << v.asInt64() << "L";
  } else if (v.isDouble()) {
    *os << v.asDouble();
  } else if (v.isString()) {
    const std::string& s = v.asString();
    *os << '"' << (s.size() > 40 ? s.substr(0, 40) + "..." : s) << "\" (" << s.size() << " bytes)";
  } else if (v.isList()) {
    *os << '[';
    for (const Value& item : v.asList()) {
      PrintTo(item, os);
      *os << ',';
    }
    *os << ']';
  } else {
    *os << '{';
    for (const auto& [k, item] : v.asMap()) {
      PrintTo(k, os);
      *os << ':';
      PrintTo(item, os);
      *os << ',';
    }
    *os << '}';
  }
}

}  // namespace orv
