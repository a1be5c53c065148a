#include "orv/module_messenger.h"

#include <map>
#include <memory>
#include <string>

#include "orv/message_pipe.h"

// A message from the module waiting for the host's answer.
struct OrvMessageResponse {
  orv::BinaryReply reply;
};

// The pipe's host end is what the C functions drive; the module keeps the other end. The
// messenger owns every unanswered response, so none leaks when the host never answers.
struct OrvMessenger {
  orv::MessagePipe pipe;
  std::map<OrvMessageResponse*, std::unique_ptr<OrvMessageResponse>> outstanding;
};

namespace orv {

namespace {

bool messengerSend(OrvMessenger* messenger, const char* channel, const uint8_t* data, size_t size,
                   OrvReplyCallback reply, void* userData) {
  if (!messenger || !channel || (!data && size > 0)) return false;
  BinaryReply onReply;
  if (reply) {
    onReply = [reply, userData](const uint8_t* d, size_t s) { reply(d, s, userData); };
  }
  messenger->pipe.hostEnd().send(channel, data, size, std::move(onReply));
  return true;
}

void messengerSetHandler(OrvMessenger* messenger, const char* channel, OrvMessageCallback handler,
                         void* userData) {
  if (!messenger || !channel) return;
  if (!handler) {
    messenger->pipe.hostEnd().setMessageHandler(channel, nullptr);
    return;
  }
  messenger->pipe.hostEnd().setMessageHandler(
      channel, [messenger, name = std::string(channel), handler, userData](
                   const uint8_t* data, size_t size, BinaryReply reply) {
        auto response = std::make_unique<OrvMessageResponse>();
        response->reply = std::move(reply);
        OrvMessageResponse* handle = response.get();
        messenger->outstanding.emplace(handle, std::move(response));
        handler(name.c_str(), data, size, handle, userData);
      });
}

void messengerRespond(OrvMessenger* messenger, OrvMessageResponse* response, const uint8_t* data,
                      size_t size) {
  if (!messenger || !response) return;
  auto it = messenger->outstanding.find(response);
  if (it == messenger->outstanding.end()) return;  // answered already, or not ours
  std::unique_ptr<OrvMessageResponse> owned = std::move(it->second);
  messenger->outstanding.erase(it);
  if (!owned->reply) return;
  if (!data) size = 0;
  owned->reply(size ? data : nullptr, size);
}

}  // namespace

OrvMessenger* createModuleMessenger() { return new OrvMessenger(); }

void destroyModuleMessenger(OrvMessenger* messenger) { delete messenger; }

BinaryMessenger& moduleEnd(OrvMessenger* messenger) { return messenger->pipe.moduleEnd(); }

void fillModuleMessengerApi(OrvEmbedderApi& api) {
  api.messenger_send = &messengerSend;
  api.messenger_set_handler = &messengerSetHandler;
  api.messenger_respond = &messengerRespond;
}

}  // namespace orv
