#include "orv/method_channel.h"

namespace orv {

MethodResult::MethodResult(BinaryReply reply) : reply_(std::move(reply)) {}

MethodResult::~MethodResult() {
  if (!answered_) notImplemented();
}

void MethodResult::success(const Value& result) { send(encodeSuccessEnvelope(result)); }

void MethodResult::error(const std::string& code, const std::optional<std::string>& message,
                         const Value& details) {
  send(encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented() { send(Bytes()); }

void MethodResult::send(const Bytes& envelope) {
  if (answered_) return;
  answered_ = true;
  if (!reply_) return;
  BinaryReply reply = std::move(reply_);
  reply_ = nullptr;
  if (envelope.empty()) {
    reply(nullptr, 0);
  } else {
    reply(envelope.data(), envelope.size());
  }
}

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

MethodChannel::~MethodChannel() {
  if (handlerSet_) messenger_.setMessageHandler(name_, nullptr);
}

void MethodChannel::invokeMethod(const std::string& method, const Value& arguments,
                                 MethodReplyHandler onReply) {
  Bytes message = encodeMethodCall(MethodCall{method, arguments});
  if (!onReply) {
    messenger_.send(name_, message, nullptr);
    return;
  }
  messenger_.send(name_, message, [onReply = std::move(onReply)](const uint8_t* data, size_t size) {
    std::optional<MethodReply> reply = decodeReply(ByteView(data, size));
    if (!reply) {
      reply = MethodReply::error("malformed-reply", "the reply could not be decoded");
    }
    onReply(*reply);
  });
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
  if (!handler) {
    messenger_.setMessageHandler(name_, nullptr);
    handlerSet_ = false;
    return;
  }
  messenger_.setMessageHandler(
      name_, [handler = std::move(handler)](const uint8_t* data, size_t size, BinaryReply reply) {
        std::optional<MethodCall> call = decodeMethodCall(ByteView(data, size));
        if (!call) {
          if (reply) reply(nullptr, 0);
          return;
        }
        handler(*call, std::make_unique<MethodResult>(std::move(reply)));
      });
  handlerSet_ = true;
}

}  // namespace orv
