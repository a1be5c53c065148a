#include "orv/embedder_messenger.h"

namespace orv {

namespace {

// The C side calls each reply at most once; the heap copy is freed on that call.
void replyTrampoline(const uint8_t* data, size_t size, void* userData) {
  std::unique_ptr<BinaryReply> reply(static_cast<BinaryReply*>(userData));
  (*reply)(data, size);
}

}  // namespace

EmbedderMessenger::EmbedderMessenger(const OrvEmbedderApi& api, OrvMessenger* messenger)
    : api_(api), messenger_(messenger) {}

EmbedderMessenger::~EmbedderMessenger() {
  if (!messenger_ || !api_.messenger_set_handler) return;
  for (const auto& entry : handlers_) {
    api_.messenger_set_handler(messenger_, entry.first.c_str(), nullptr, nullptr);
  }
}

void EmbedderMessenger::send(const std::string& channel, const uint8_t* data, size_t size,
                             BinaryReply reply) {
  bool sent = false;
  if (messenger_ && api_.messenger_send) {
    if (reply) {
      auto* heapReply = new BinaryReply(reply);
      sent =
          api_.messenger_send(messenger_, channel.c_str(), data, size, &replyTrampoline, heapReply);
      if (!sent) delete heapReply;
    } else {
      sent = api_.messenger_send(messenger_, channel.c_str(), data, size, nullptr, nullptr);
    }
  }
  // Undeliverable reads as "not implemented", so a caller waiting for the reply hears back.
  if (!sent && reply) reply(nullptr, 0);
}

void EmbedderMessenger::setMessageHandler(const std::string& channel,
                                          BinaryMessageHandler handler) {
  if (!messenger_ || !api_.messenger_set_handler) return;
  if (!handler) {
    api_.messenger_set_handler(messenger_, channel.c_str(), nullptr, nullptr);
    handlers_.erase(channel);
    return;
  }
  // The C side hands back the channel name, so `this` is all the context it needs.
  api_.messenger_set_handler(messenger_, channel.c_str(), &EmbedderMessenger::dispatch, this);
  handlers_[channel] = std::make_unique<BinaryMessageHandler>(std::move(handler));
}

void EmbedderMessenger::dispatch(const char* channel, const uint8_t* data, size_t size,
                                 OrvMessageResponse* response, void* userData) {
  auto* self = static_cast<EmbedderMessenger*>(userData);
  auto it = channel ? self->handlers_.find(channel) : self->handlers_.end();
  if (it == self->handlers_.end()) {
    self->api_.messenger_respond(self->messenger_, response, nullptr, 0);
    return;
  }
  // A copy, so the handler may replace or clear itself while it runs.
  BinaryMessageHandler handler = *it->second;
  // The reply may be copied and called more than once; only the first reaches the module.
  auto pending = std::make_shared<OrvMessageResponse*>(response);
  const OrvEmbedderApi* api = &self->api_;
  OrvMessenger* messenger = self->messenger_;
  handler(data, size, [api, messenger, pending](const uint8_t* d, size_t s) {
    OrvMessageResponse* r = *pending;
    if (!r) return;
    *pending = nullptr;
    api->messenger_respond(messenger, r, d, s);
  });
}

}  // namespace orv
