#include "json_value.h"

#include <cstdio>
#include <cstdlib>

namespace orv::test {

namespace {

void AppendString(std::string& out, const std::string& s) {
  out += '"';
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
}

void Append(std::string& out, const Value& v) {
  if (v.isNull()) {
    out += "null";
  } else if (v.isBool()) {
    out += v.asBool() ? "true" : "false";
  } else if (v.isInt32()) {
    out += std::to_string(v.asInt32());
  } else if (v.isInt64()) {
    out += std::to_string(v.asInt64());
  } else if (v.isDouble()) {
    out += std::to_string(v.asDouble());
  } else if (v.isString()) {
    AppendString(out, v.asString());
  } else if (v.isList()) {
    out += '[';
    for (size_t i = 0; i < v.asList().size(); ++i) {
      if (i) out += ',';
      Append(out, v.asList()[i]);
    }
    out += ']';
  } else {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : v.asMap()) {
      if (!first) out += ',';
      first = false;
      Append(out, key);
      out += ':';
      Append(out, value);
    }
    out += '}';
  }
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<Value> parseAll() {
    std::optional<Value> v = parse();
    skip();
    if (!v || pos_ != text_.size()) return std::nullopt;
    return v;
  }

 private:
  void skip() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  bool take(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  std::optional<std::string> parseString() {
    if (!take("\"")) return std::nullopt;
    std::string s;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      char c = text_[pos_++];
      if (c == '\\' && pos_ < text_.size()) {
        const char e = text_[pos_++];
        if (e == 'u' && pos_ + 4 <= text_.size()) {
          // Only the control characters ToJson writes this way.
          c = static_cast<char>(
              std::strtol(std::string(text_.substr(pos_, 4)).c_str(), nullptr, 16));
          pos_ += 4;
        } else {
          c = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
        }
      }
      s += c;
    }
    if (!take("\"")) return std::nullopt;
    return s;
  }
  std::optional<Value> parse() {
    skip();
    if (take("null")) return Value();
    if (take("true")) return Value(true);
    if (take("false")) return Value(false);
    if (pos_ < text_.size() && text_[pos_] == '"') {
      auto s = parseString();
      if (!s) return std::nullopt;
      return Value(*s);
    }
    if (take("[")) {
      ValueList list;
      skip();
      if (take("]")) return Value(std::move(list));
      do {
        auto v = parse();
        if (!v) return std::nullopt;
        list.push_back(*v);
        skip();
      } while (take(","));
      if (!take("]")) return std::nullopt;
      return Value(std::move(list));
    }
    if (take("{")) {
      ValueMap map;
      skip();
      if (take("}")) return Value(std::move(map));
      do {
        skip();
        auto key = parseString();
        skip();
        if (!key || !take(":")) return std::nullopt;
        auto v = parse();
        if (!v) return std::nullopt;
        map.emplace_back(Value(*key), *v);
        skip();
      } while (take(","));
      if (!take("}")) return std::nullopt;
      return Value(std::move(map));
    }
    const size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    if (pos_ == start) return std::nullopt;
    const long long n =
        std::strtoll(std::string(text_.substr(start, pos_ - start)).c_str(), nullptr, 10);
    if (n >= INT32_MIN && n <= INT32_MAX) return Value(static_cast<int32_t>(n));
    return Value(static_cast<int64_t>(n));
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

std::string ToJson(const Value& value) {
  std::string out;
  Append(out, value);
  return out;
}

std::optional<Value> ParseJson(std::string_view text) { return Parser(text).parseAll(); }

}  // namespace orv::test
