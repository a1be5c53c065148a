// The host's view of the module's messenger, through the C ABI function table.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "orv/binary_messenger.h"
#include "orv/embedder.h"

namespace orv {

// A message the C side refuses to deliver is answered with the empty reply at once. A reply
// the other side never calls keeps its small heap copy alive: the C ABI has no way to drop it.
class EmbedderMessenger final : public BinaryMessenger {
 public:
  EmbedderMessenger(const OrvEmbedderApi& api, OrvMessenger* messenger);
  ~EmbedderMessenger() override;  // clears every handler it set

  using BinaryMessenger::send;
  void send(const std::string& channel, const uint8_t* data, size_t size,
            BinaryReply reply = nullptr) override;
  void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

 private:
  static void dispatch(const char* channel, const uint8_t* data, size_t size,
                       OrvMessageResponse* response, void* userData);

  const OrvEmbedderApi& api_;
  OrvMessenger* messenger_;
  std::map<std::string, std::unique_ptr<BinaryMessageHandler>> handlers_;
};

}  // namespace orv
