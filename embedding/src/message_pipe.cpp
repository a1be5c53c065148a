#include "orv/message_pipe.h"

namespace orv {

// One side of the pipe. Handlers are held by shared_ptr so a handler that replaces or clears
// itself while it runs keeps its own closure alive until it returns.
class MessagePipe::End final : public BinaryMessenger {
 public:
  explicit End(std::weak_ptr<void> pipeAlive) : pipeAlive_(std::move(pipeAlive)) {}

  void connect(End* peer) { peer_ = peer; }

  using BinaryMessenger::send;
  void send(const std::string& channel, const uint8_t* data, size_t size,
            BinaryReply reply) override {
    std::shared_ptr<BinaryMessageHandler> handler = peer_->handlerFor(channel);
    if (!handler) {
      if (reply) reply(nullptr, 0);
      return;
    }
    (*handler)(data, size, onceOnly(std::move(reply)));
  }

  void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
    if (handler) {
      handlers_[channel] = std::make_shared<BinaryMessageHandler>(std::move(handler));
    } else {
      handlers_.erase(channel);
    }
  }

 private:
  std::shared_ptr<BinaryMessageHandler> handlerFor(const std::string& channel) const {
    auto it = handlers_.find(channel);
    return it == handlers_.end() ? nullptr : it->second;
  }

  // The handler may keep (and copy) its reply and answer later. Only the first answer
  // goes through, and none once the pipe is gone: the sender's state died with it.
  BinaryReply onceOnly(BinaryReply reply) {
    auto pending = std::make_shared<BinaryReply>(std::move(reply));
    return [pending, alive = pipeAlive_](const uint8_t* data, size_t size) {
      if (!*pending || alive.expired()) return;
      BinaryReply r = std::move(*pending);
      *pending = nullptr;
      r(data, size);
    };
  }

  std::weak_ptr<void> pipeAlive_;
  End* peer_ = nullptr;
  std::map<std::string, std::shared_ptr<BinaryMessageHandler>> handlers_;
};

MessagePipe::MessagePipe()
    : alive_(std::make_shared<int>(0)),
      host_(std::make_unique<End>(alive_)),
      module_(std::make_unique<End>(alive_)) {
  host_->connect(module_.get());
  module_->connect(host_.get());
}

// Replies still held by handlers turn into no-ops from here on.
MessagePipe::~MessagePipe() { alive_.reset(); }

BinaryMessenger& MessagePipe::hostEnd() { return *host_; }
BinaryMessenger& MessagePipe::moduleEnd() { return *module_; }

}  // namespace orv
