// Binary messages on named channels, in both directions between host and module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "orv/standard_codec.h"

namespace orv {

// A reply to a message: (nullptr, 0) is the empty reply ("not implemented").
using BinaryReply = std::function<void(const uint8_t* data, size_t size)>;
// An incoming message and the function that answers it; answer exactly once.
using BinaryMessageHandler = std::function<void(const uint8_t* data, size_t size, BinaryReply reply)>;

class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;
  // `reply` may be empty when the sender wants no answer. A message on a channel nobody
  // listens to is answered with the empty reply.
  virtual void send(const std::string& channel, const uint8_t* data, size_t size,
                    BinaryReply reply = nullptr) = 0;
  // Replaces (an empty handler clears) the handler for messages arriving on `channel`.
  virtual void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;

  void send(const std::string& channel, const Bytes& message, BinaryReply reply = nullptr) {
    send(channel, message.data(), message.size(), std::move(reply));
  }
};

}  // namespace orv
