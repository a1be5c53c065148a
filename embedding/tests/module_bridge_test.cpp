// The host side talks to the module only through the C function table, as it does with the
// real module; the module side uses its end of the messenger directly.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "orv/embedder_messenger.h"
#include "orv/method_channel.h"
#include "orv/module_messenger.h"

namespace orv {
namespace {

const char kChannel[] = "orvanel.exam/security";

OrvEmbedderApi messengerApi() {
  OrvEmbedderApi api{};
  api.struct_size = sizeof(api);
  api.abi_version = ORV_EMBEDDER_ABI_VERSION;
  fillModuleMessengerApi(api);
  return api;
}

class ModuleBridgeTest : public ::testing::Test {
 protected:
  ~ModuleBridgeTest() override {
    hostChannel.reset();
    hostMessenger.reset();
    moduleChannel.reset();
    destroyModuleMessenger(messenger);
  }

  OrvEmbedderApi api = messengerApi();
  OrvMessenger* messenger = createModuleMessenger();
  std::unique_ptr<EmbedderMessenger> hostMessenger =
      std::make_unique<EmbedderMessenger>(api, messenger);
  std::unique_ptr<MethodChannel> hostChannel =
      std::make_unique<MethodChannel>(*hostMessenger, kChannel);
  std::unique_ptr<MethodChannel> moduleChannel =
      std::make_unique<MethodChannel>(moduleEnd(messenger), kChannel);
  std::vector<MethodReply> replies;
  MethodReplyHandler record() {
    return [this](const MethodReply& r) { replies.push_back(r); };
  }
};

TEST_F(ModuleBridgeTest, MethodCallsRoundTripThroughTheCTable) {
  moduleChannel->setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> r) {
    if (call.method == "onSecurityViolation") {
      r->success(Value(call.arguments.stringAt("reason").value_or("?")));
    } else {
      r->notImplemented();
    }
  });
  std::vector<MethodCall> hostReceived;
  hostChannel->setMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> r) {
    hostReceived.push_back(call);
    if (call.method == "enableLockdown") {
      r->success(Value(true));
    } else {
      r->error("E", std::string("nope"), Value(int32_t{3}));
    }
  });

  hostChannel->invokeMethod("onSecurityViolation",
                            Value(ValueMap{{"reason", "Mencoba mengunci layar atau Ctrl+Alt+Del"}}),
                            record());
  hostChannel->invokeMethod("unknown", Value(), record());
  moduleChannel->invokeMethod("enableLockdown", Value(), record());
  moduleChannel->invokeMethod("other", Value(ValueMap{{"x", int64_t{1}}}), record());
  hostChannel->invokeMethod("onSecurityViolation");  // an event: no reply wanted

  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0], MethodReply::success(Value("Mencoba mengunci layar atau Ctrl+Alt+Del")));
  EXPECT_TRUE(replies[1].isNotImplemented());
  EXPECT_EQ(replies[2], MethodReply::success(Value(true)));
  EXPECT_EQ(replies[3], MethodReply::error("E", std::string("nope"), Value(int32_t{3})));
  ASSERT_EQ(hostReceived.size(), 2u);
  EXPECT_EQ(hostReceived[1].arguments, Value(ValueMap{{"x", int64_t{1}}}));
}

TEST_F(ModuleBridgeTest, HostCanAnswerLaterOrNotAtAll) {
  std::vector<std::unique_ptr<MethodResult>> pending;
  hostChannel->setMethodCallHandler(
      [&](const MethodCall&, std::unique_ptr<MethodResult> r) { pending.push_back(std::move(r)); });
  moduleChannel->invokeMethod("exitApp", Value(), record());
  moduleChannel->invokeMethod("isMultipleDisplaysConnected", Value(), record());
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_TRUE(replies.empty());

  pending[0]->success(Value(true));
  pending[0]->success(Value(false));
  pending[1].reset();  // dropped: the module hears "not implemented"

  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], MethodReply::success(Value(true)));
  EXPECT_TRUE(replies[1].isNotImplemented());
}

TEST_F(ModuleBridgeTest, ClearedOrDestroyedHostHandlersLeaveTheModuleWithNotImplemented) {
  hostChannel->setMethodCallHandler(
      [](const MethodCall&, std::unique_ptr<MethodResult> r) { r->success(Value(true)); });
  moduleChannel->invokeMethod("a", Value(), record());
  hostChannel->setMethodCallHandler(nullptr);
  moduleChannel->invokeMethod("a", Value(), record());

  hostChannel->setMethodCallHandler(
      [](const MethodCall&, std::unique_ptr<MethodResult> r) { r->success(Value(true)); });
  hostChannel.reset();
  moduleChannel->invokeMethod("a", Value(), record());

  MethodChannel(*hostMessenger, "second")
      .setMethodCallHandler(
          [](const MethodCall&, std::unique_ptr<MethodResult> r) { r->success(); });
  hostMessenger->setMessageHandler("raw",
                                   [](const uint8_t*, size_t, BinaryReply r) { r(nullptr, 0); });
  hostMessenger.reset();  // must clear "raw" in the module messenger too
  MethodChannel(moduleEnd(messenger), "raw").invokeMethod("a", Value(), record());

  ASSERT_EQ(replies.size(), 4u);
  EXPECT_TRUE(replies[0].isSuccess());
  EXPECT_TRUE(replies[1].isNotImplemented());
  EXPECT_TRUE(replies[2].isNotImplemented());
  EXPECT_TRUE(replies[3].isNotImplemented());
}

// The C functions on their own, as a host written in C would use them.
struct CHost {
  OrvEmbedderApi api = messengerApi();
  std::vector<OrvMessageResponse*> responses;
  std::vector<Bytes> replies;

  static void onMessage(const char*, const uint8_t*, size_t, OrvMessageResponse* response,
                        void* user) {
    static_cast<CHost*>(user)->responses.push_back(response);
  }
  static void onReply(const uint8_t* data, size_t size, void* user) {
    static_cast<CHost*>(user)->replies.emplace_back(data, data + size);
  }
};

TEST(ModuleMessengerC, RefusesNullArgumentsAndAnswersEachResponseOnce) {
  CHost host;
  OrvMessenger* m = createModuleMessenger();
  const uint8_t byte = 0;
  EXPECT_FALSE(host.api.messenger_send(nullptr, kChannel, &byte, 1, &CHost::onReply, &host));
  EXPECT_FALSE(host.api.messenger_send(m, nullptr, &byte, 1, &CHost::onReply, &host));
  EXPECT_TRUE(host.replies.empty());

  // Nobody listens in the module yet: delivered, answered with the empty reply.
  EXPECT_TRUE(host.api.messenger_send(m, kChannel, &byte, 1, &CHost::onReply, &host));
  EXPECT_TRUE(host.api.messenger_send(m, kChannel, nullptr, 0, nullptr, nullptr));
  ASSERT_EQ(host.replies.size(), 1u);
  EXPECT_TRUE(host.replies[0].empty());

  host.api.messenger_set_handler(m, kChannel, &CHost::onMessage, &host);
  int moduleReplies = 0;
  Bytes lastReply;
  auto send = [&] {
    moduleEnd(m).send(kChannel, Bytes{0x00}, [&](const uint8_t* d, size_t s) {
      ++moduleReplies;
      lastReply.assign(d, d + s);
    });
  };
  send();
  send();
  ASSERT_EQ(host.responses.size(), 2u);
  const uint8_t answer[] = {0x00, 0x01};
  host.api.messenger_respond(m, host.responses[0], answer, sizeof(answer));
  host.api.messenger_respond(m, host.responses[0], nullptr, 0);  // second answer: ignored
  EXPECT_EQ(moduleReplies, 1);
  EXPECT_EQ(lastReply, Bytes(answer, answer + 2));

  host.api.messenger_set_handler(m, kChannel, nullptr, nullptr);
  send();
  EXPECT_EQ(moduleReplies, 2);
  EXPECT_TRUE(lastReply.empty());
  EXPECT_EQ(host.responses.size(), 2u);

  // responses[1] is never answered: the messenger frees it when destroyed.
  destroyModuleMessenger(m);
}

TEST(EmbedderMessenger, WithoutAMessengerEverySendIsNotImplemented) {
  OrvEmbedderApi api = messengerApi();
  EmbedderMessenger host(api, nullptr);
  MethodChannel channel(host, kChannel);
  std::vector<MethodReply> replies;
  channel.invokeMethod("enableLockdown", Value(),
                       [&](const MethodReply& r) { replies.push_back(r); });
  channel.setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult>) {});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(replies[0].isNotImplemented());
}

}  // namespace
}  // namespace orv
