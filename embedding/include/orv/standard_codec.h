// The standard method codec; the byte format is documented in embedder.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orv/value.h"

namespace orv {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

struct MethodCall {
  std::string method;
  Value arguments;
  friend bool operator==(const MethodCall&, const MethodCall&) = default;
};

// What came back for one call.
struct MethodReply {
  enum class Kind { Success, Error, NotImplemented };
  Kind kind = Kind::NotImplemented;
  Value value;                        // Success: the result
  std::string errorCode;              // Error
  std::optional<std::string> errorMessage;
  Value errorDetails;

  static MethodReply success(Value v);
  static MethodReply error(std::string code, std::optional<std::string> message = {},
                           Value details = {});
  static MethodReply notImplemented();
  bool isSuccess() const { return kind == Kind::Success; }
  bool isError() const { return kind == Kind::Error; }
  bool isNotImplemented() const { return kind == Kind::NotImplemented; }
  friend bool operator==(const MethodReply&, const MethodReply&) = default;
};

inline constexpr int kMaxNestingDepth = 64;

Bytes encodeValue(const Value& value);
// The whole buffer must be exactly one value; std::nullopt when malformed.
std::optional<Value> decodeValue(ByteView bytes);

Bytes encodeMethodCall(const MethodCall& call);
std::optional<MethodCall> decodeMethodCall(ByteView bytes);

Bytes encodeSuccessEnvelope(const Value& result);
Bytes encodeErrorEnvelope(const std::string& code, const std::optional<std::string>& message,
                          const Value& details);
// Encodes any reply kind; NotImplemented is the empty buffer.
Bytes encodeReply(const MethodReply& reply);
// An empty buffer decodes as NotImplemented; std::nullopt when malformed.
std::optional<MethodReply> decodeReply(ByteView bytes);

}  // namespace orv
