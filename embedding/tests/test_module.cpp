// A tiny application module for the loader tests. ORV_TEST_MODULE_KIND picks what it does
// wrong: 0 nothing (a working module with an "echo" method), 1 refuses every ABI version,
// 2 fills a table too short for the host. Built without the symbol for the missing-symbol case.
#include <memory>

#include "orv/embedder.h"
#include "orv/method_channel.h"
#include "orv/module_messenger.h"

struct OrvEngine {
  OrvMessenger* messenger = orv::createModuleMessenger();
  std::unique_ptr<orv::MethodChannel> channel;
  ~OrvEngine() {
    channel.reset();
    orv::destroyModuleMessenger(messenger);
  }
};

namespace {

OrvEngine* engineCreate(const OrvProject*, int32_t, int32_t) {
  auto* engine = new OrvEngine();
  engine->channel =
      std::make_unique<orv::MethodChannel>(orv::moduleEnd(engine->messenger), "test/echo");
  engine->channel->setMethodCallHandler(
      [](const orv::MethodCall& call, std::unique_ptr<orv::MethodResult> result) {
        if (call.method == "echo") {
          result->success(call.arguments);
        } else {
          result->notImplemented();
        }
      });
  return engine;
}

void engineDestroy(OrvEngine* engine) { delete engine; }

OrvMessenger* engineGetMessenger(OrvEngine* engine) { return engine->messenger; }

}  // namespace

#ifndef ORV_TEST_MODULE_WITHOUT_SYMBOL
extern "C" ORV_EMBEDDER_EXPORT bool OrvGetEmbedderApi(uint32_t abiVersion, OrvEmbedderApi* api) {
  if (ORV_TEST_MODULE_KIND == 1 || abiVersion != ORV_EMBEDDER_ABI_VERSION || !api) return false;
  *api = OrvEmbedderApi{};
  api->struct_size =
      ORV_TEST_MODULE_KIND == 2 ? offsetof(OrvEmbedderApi, messenger_send) : sizeof(OrvEmbedderApi);
  api->abi_version = ORV_EMBEDDER_ABI_VERSION;
  api->engine_create = &engineCreate;
  api->engine_destroy = &engineDestroy;
  api->engine_get_messenger = &engineGetMessenger;
  orv::fillModuleMessengerApi(*api);
  return true;
}
#endif
