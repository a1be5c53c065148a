#include "orv/standard_codec.h"

#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

namespace orv {

namespace {

enum Tag : uint8_t {
  kNull = 0x00,
  kTrue = 0x01,
  kFalse = 0x02,
  kInt32 = 0x03,
  kInt64 = 0x04,
  kDouble = 0x06,
  kString = 0x07,
  kList = 0x0C,
  kMap = 0x0D,
};

constexpr uint8_t kEnvelopeSuccess = 0x00;
constexpr uint8_t kEnvelopeError = 0x01;
constexpr uint8_t kSize16 = 254;
constexpr uint8_t kSize32 = 255;

class Writer {
 public:
  explicit Writer(Bytes& out) : out_(out) {}

  void byte(uint8_t b) { out_.push_back(b); }

  template <typename T>
  void littleEndian(T v) {
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(v);
    for (size_t i = 0; i < sizeof(T); ++i) {
      out_.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
  }

  // Sizes above 4 GiB cannot be expressed; no message on a channel comes near that.
  void size(size_t n) {
    if (n < kSize16) {
      byte(static_cast<uint8_t>(n));
    } else if (n <= std::numeric_limits<uint16_t>::max()) {
      byte(kSize16);
      littleEndian(static_cast<uint16_t>(n));
    } else {
      byte(kSize32);
      littleEndian(static_cast<uint32_t>(n));
    }
  }

  void string(const std::string& s) {
    byte(kString);
    size(s.size());
    out_.insert(out_.end(), s.begin(), s.end());
  }

  void value(const Value& v) {
    std::visit([this](const auto& x) { write(x); }, v.storage());
  }

 private:
  void write(std::monostate) { byte(kNull); }
  void write(bool b) { byte(b ? kTrue : kFalse); }
  void write(int32_t i) {
    byte(kInt32);
    littleEndian(i);
  }
  void write(int64_t i) {
    byte(kInt64);
    littleEndian(i);
  }
  void write(double d) {
    byte(kDouble);
    littleEndian(std::bit_cast<uint64_t>(d));
  }
  void write(const std::string& s) { string(s); }
  void write(const ValueList& list) {
    byte(kList);
    size(list.size());
    for (const Value& v : list) value(v);
  }
  void write(const ValueMap& map) {
    byte(kMap);
    size(map.size());
    for (const auto& [k, v] : map) {
      value(k);
      value(v);
    }
  }

  Bytes& out_;
};

// Every read checks the bytes left first; a failed read leaves the reader failed and every
// later read fails too, so callers only test the final result.
class Reader {
 public:
  explicit Reader(ByteView bytes) : data_(bytes.data()), left_(bytes.size()) {}

  bool atEnd() const { return left_ == 0; }
  size_t left() const { return left_; }

  bool byte(uint8_t& b) {
    if (left_ < 1) return false;
    b = *data_;
    advance(1);
    return true;
  }

  template <typename T>
  bool littleEndian(T& v) {
    if (left_ < sizeof(T)) return false;
    std::make_unsigned_t<T> u = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
      u |= static_cast<std::make_unsigned_t<T>>(data_[i]) << (8 * i);
    }
    v = static_cast<T>(u);
    advance(sizeof(T));
    return true;
  }

  // A size never exceeds the bytes left: each counted item takes at least `minItemBytes`,
  // so a hostile size is refused before anything is allocated for it.
  bool size(size_t& n, size_t minItemBytes) {
    uint8_t first = 0;
    if (!byte(first)) return false;
    if (first < kSize16) {
      n = first;
    } else if (first == kSize16) {
      uint16_t s = 0;
      if (!littleEndian(s)) return false;
      n = s;
    } else {
      uint32_t s = 0;
      if (!littleEndian(s)) return false;
      n = s;
    }
    return n <= left_ / minItemBytes;
  }

  bool stringPayload(std::string& s) {
    size_t n = 0;
    if (!size(n, 1)) return false;
    s.assign(reinterpret_cast<const char*>(data_), n);
    advance(n);
    return true;
  }

  // `depth` counts the containers around the value being read.
  bool value(Value& out, int depth) {
    uint8_t tag = 0;
    if (!byte(tag)) return false;
    switch (tag) {
      case kNull:
        out = Value();
        return true;
      case kTrue:
        out = Value(true);
        return true;
      case kFalse:
        out = Value(false);
        return true;
      case kInt32: {
        int32_t i = 0;
        if (!littleEndian(i)) return false;
        out = Value(i);
        return true;
      }
      case kInt64: {
        int64_t i = 0;
        if (!littleEndian(i)) return false;
        out = Value(i);
        return true;
      }
      case kDouble: {
        uint64_t bits = 0;
        if (!littleEndian(bits)) return false;
        out = Value(std::bit_cast<double>(bits));
        return true;
      }
      case kString: {
        std::string s;
        if (!stringPayload(s)) return false;
        out = Value(std::move(s));
        return true;
      }
      case kList: {
        if (depth >= kMaxNestingDepth) return false;
        size_t n = 0;
        if (!size(n, 1)) return false;
        ValueList list;
        list.reserve(n);
        for (size_t i = 0; i < n; ++i) {
          Value item;
          if (!value(item, depth + 1)) return false;
          list.push_back(std::move(item));
        }
        out = Value(std::move(list));
        return true;
      }
      case kMap: {
        if (depth >= kMaxNestingDepth) return false;
        size_t n = 0;
        if (!size(n, 2)) return false;
        ValueMap map;
        map.reserve(n);
        for (size_t i = 0; i < n; ++i) {
          Value key;
          Value item;
          if (!value(key, depth + 1) || !value(item, depth + 1)) return false;
          map.emplace_back(std::move(key), std::move(item));
        }
        out = Value(std::move(map));
        return true;
      }
      default:
        return false;
    }
  }

  bool string(std::string& s) {
    uint8_t tag = 0;
    return byte(tag) && tag == kString && stringPayload(s);
  }

  // A string or null; anything else fails.
  bool optionalString(std::optional<std::string>& s) {
    uint8_t tag = 0;
    if (!byte(tag)) return false;
    if (tag == kNull) {
      s.reset();
      return true;
    }
    std::string text;
    if (tag != kString || !stringPayload(text)) return false;
    s = std::move(text);
    return true;
  }

 private:
  void advance(size_t n) {
    data_ += n;
    left_ -= n;
  }

  const uint8_t* data_;
  size_t left_;
};

}  // namespace

MethodReply MethodReply::success(Value v) {
  MethodReply r;
  r.kind = Kind::Success;
  r.value = std::move(v);
  return r;
}

MethodReply MethodReply::error(std::string code, std::optional<std::string> message,
                               Value details) {
  MethodReply r;
  r.kind = Kind::Error;
  r.errorCode = std::move(code);
  r.errorMessage = std::move(message);
  r.errorDetails = std::move(details);
  return r;
}

MethodReply MethodReply::notImplemented() { return MethodReply(); }

Bytes encodeValue(const Value& value) {
  Bytes out;
  Writer(out).value(value);
  return out;
}

std::optional<Value> decodeValue(ByteView bytes) {
  Reader r(bytes);
  Value v;
  if (!r.value(v, 0) || !r.atEnd()) return std::nullopt;
  return v;
}

Bytes encodeMethodCall(const MethodCall& call) {
  Bytes out;
  Writer w(out);
  w.string(call.method);
  w.value(call.arguments);
  return out;
}

std::optional<MethodCall> decodeMethodCall(ByteView bytes) {
  Reader r(bytes);
  MethodCall call;
  if (!r.string(call.method) || !r.value(call.arguments, 0) || !r.atEnd()) return std::nullopt;
  return call;
}

Bytes encodeSuccessEnvelope(const Value& result) {
  Bytes out;
  Writer w(out);
  w.byte(kEnvelopeSuccess);
  w.value(result);
  return out;
}

Bytes encodeErrorEnvelope(const std::string& code, const std::optional<std::string>& message,
                          const Value& details) {
  Bytes out;
  Writer w(out);
  w.byte(kEnvelopeError);
  w.string(code);
  if (message) {
    w.string(*message);
  } else {
    w.byte(kNull);
  }
  w.value(details);
  return out;
}

Bytes encodeReply(const MethodReply& reply) {
  switch (reply.kind) {
    case MethodReply::Kind::Success:
      return encodeSuccessEnvelope(reply.value);
    case MethodReply::Kind::Error:
      return encodeErrorEnvelope(reply.errorCode, reply.errorMessage, reply.errorDetails);
    case MethodReply::Kind::NotImplemented:
      break;
  }
  return {};
}

std::optional<MethodReply> decodeReply(ByteView bytes) {
  if (bytes.empty()) return MethodReply::notImplemented();
  Reader r(bytes);
  uint8_t envelope = 0;
  r.byte(envelope);
  if (envelope == kEnvelopeSuccess) {
    Value v;
    if (!r.value(v, 0) || !r.atEnd()) return std::nullopt;
    return MethodReply::success(std::move(v));
  }
  if (envelope == kEnvelopeError) {
    std::string code;
    std::optional<std::string> message;
    Value details;
    if (!r.string(code) || !r.optionalString(message) || !r.value(details, 0) || !r.atEnd()) {
      return std::nullopt;
    }
    return MethodReply::error(std::move(code), std::move(message), std::move(details));
  }
  return std::nullopt;
}

}  // namespace orv
