// A named channel of method calls over a BinaryMessenger with the standard codec. The same
// class serves both sides: invoke methods on the other side, and answer calls from it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "orv/binary_messenger.h"
#include "orv/standard_codec.h"

namespace orv {

// Answers one incoming call. The first answer is sent; later ones are ignored. A result
// destroyed without an answer sends "not implemented", so no caller waits forever.
class MethodResult {
 public:
  explicit MethodResult(BinaryReply reply);
  ~MethodResult();
  MethodResult(const MethodResult&) = delete;
  MethodResult& operator=(const MethodResult&) = delete;

  void success(const Value& result = Value());
  void error(const std::string& code, const std::optional<std::string>& message = {},
             const Value& details = Value());
  void notImplemented();
  bool answered() const { return answered_; }

 private:
  void send(const Bytes& envelope);
  BinaryReply reply_;
  bool answered_ = false;
};

using MethodCallHandler =
    std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;
using MethodReplyHandler = std::function<void(const MethodReply& reply)>;

class MethodChannel {
 public:
  MethodChannel(BinaryMessenger& messenger, std::string name);
  ~MethodChannel();  // removes its call handler from the messenger
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  const std::string& name() const { return name_; }

  // Sends the call; `onReply` (optional) receives the decoded reply. A reply that cannot be
  // decoded arrives as an Error with code "malformed-reply".
  void invokeMethod(const std::string& method, const Value& arguments = Value(),
                    MethodReplyHandler onReply = nullptr);

  // Sets (empty clears) the handler for calls from the other side. A message that cannot
  // be decoded as a method call is answered "not implemented" without reaching it.
  void setMethodCallHandler(MethodCallHandler handler);

 private:
  BinaryMessenger& messenger_;
  std::string name_;
  bool handlerSet_ = false;  // only clear a handler this channel installed
};

}  // namespace orv
