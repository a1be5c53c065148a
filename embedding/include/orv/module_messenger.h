// The module's side of the C ABI messenger: an OrvMessenger backed by a MessagePipe. A module
// (the real one or a test module) creates one, plugs the three messenger functions into
// its OrvEmbedderApi table, and talks to the host through moduleEnd().
#pragma once

#include "orv/binary_messenger.h"
#include "orv/embedder.h"

namespace orv {

OrvMessenger* createModuleMessenger();
// Also frees every response the host never answered.
void destroyModuleMessenger(OrvMessenger* messenger);
// The end the module's own channels use: what it sends reaches the host's C handler.
BinaryMessenger& moduleEnd(OrvMessenger* messenger);
// Fills messenger_send, messenger_set_handler and messenger_respond of `api`.
void fillModuleMessengerApi(OrvEmbedderApi& api);

}  // namespace orv
