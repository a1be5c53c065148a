// A tiny application module for the loader tests. ORV_TEST_MODULE_KIND picks what it does
// wrong: 0 nothing (a working module with an "echo" method and a "lifecycle" method that
// answers the lifecycle states the host sent, in order), 1 refuses every ABI version, 2 fills
// a table too short for the host, 3 fills only the core entries (a module older than the
// appended ones) and leaves junk after them. Built without the symbol for the missing-symbol
// case.
#include <cstring>
#include <memory>

#include "orv/embedder.h"
#include "orv/method_channel.h"
#include "orv/module_messenger.h"

struct OrvEngine {
  OrvMessenger* messenger = orv::createModuleMessenger();
  std::unique_ptr<orv::MethodChannel> channel;
  orv::ValueList lifecycle;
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
      [engine](const orv::MethodCall& call, std::unique_ptr<orv::MethodResult> result) {
        if (call.method == "echo") {
          result->success(call.arguments);
        } else if (call.method == "lifecycle") {
          result->success(orv::Value(engine->lifecycle));
        } else {
          result->notImplemented();
        }
      });
  return engine;
}

void engineDestroy(OrvEngine* engine) { delete engine; }

OrvMessenger* engineGetMessenger(OrvEngine* engine) { return engine->messenger; }

void engineNotifyLifecycle(OrvEngine* engine, OrvAppLifecycleState state) {
  engine->lifecycle.emplace_back(static_cast<int32_t>(state));
}

}  // namespace

#ifndef ORV_TEST_MODULE_WITHOUT_SYMBOL
extern "C" ORV_EMBEDDER_EXPORT bool OrvGetEmbedderApi(uint32_t abiVersion, OrvEmbedderApi* api) {
  if (ORV_TEST_MODULE_KIND == 1 || abiVersion != ORV_EMBEDDER_ABI_VERSION || !api) return false;
  *api = OrvEmbedderApi{};
  api->struct_size = ORV_TEST_MODULE_KIND == 2   ? offsetof(OrvEmbedderApi, messenger_send)
                     : ORV_TEST_MODULE_KIND == 3 ? ORV_EMBEDDER_API_CORE_SIZE
                                                 : sizeof(OrvEmbedderApi);
  api->abi_version = ORV_EMBEDDER_ABI_VERSION;
  api->engine_create = &engineCreate;
  api->engine_destroy = &engineDestroy;
  api->engine_get_messenger = &engineGetMessenger;
  orv::fillModuleMessengerApi(*api);
  if (ORV_TEST_MODULE_KIND == 3)
    std::memset(&api->engine_notify_lifecycle, 0x5a, sizeof(api->engine_notify_lifecycle));
  else
    api->engine_notify_lifecycle = &engineNotifyLifecycle;
  return true;
}
#endif
