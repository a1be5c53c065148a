#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "orv/message_pipe.h"
#include "orv/method_channel.h"
#include "value_testing.h"

namespace orv {
namespace {

const char kChannel[] = "orvanel.exam/security";

class ChannelTest : public ::testing::Test {
 protected:
  MessagePipe pipe;
  MethodChannel host{pipe.hostEnd(), kChannel};
  MethodChannel module{pipe.moduleEnd(), kChannel};
};

// The single reply of an invocation, or nothing when none arrived.
struct ReplyRecorder {
  std::vector<MethodReply> replies;
  MethodReplyHandler handler() {
    return [this](const MethodReply& r) { replies.push_back(r); };
  }
};

TEST_F(ChannelTest, CallsTravelInBothDirections) {
  struct Direction {
    const char* name;
    MethodChannel& caller;
    MethodChannel& callee;
  };
  for (Direction d :
       {Direction{"host to module", host, module}, Direction{"module to host", module, host}}) {
    SCOPED_TRACE(d.name);
    std::optional<MethodCall> received;
    d.callee.setMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> r) {
      received = call;
      r->success(Value(ValueMap{{"echo", call.arguments}}));
    });
    ReplyRecorder rec;
    Value args(ValueMap{{"reason", "Mencoba mengunci layar atau Ctrl+Alt+Del"}});
    d.caller.invokeMethod("onSecurityViolation", args, rec.handler());

    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->method, "onSecurityViolation");
    EXPECT_EQ(received->arguments, args);
    ASSERT_EQ(rec.replies.size(), 1u);
    EXPECT_EQ(rec.replies[0], MethodReply::success(Value(ValueMap{{"echo", args}})));
    d.callee.setMethodCallHandler(nullptr);
  }
}

TEST_F(ChannelTest, InvokeWithoutReplyHandlerStillReachesTheHandler) {
  int calls = 0;
  module.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> r) {
    ++calls;
    r->success(Value(true));
  });
  host.invokeMethod("onSecurityViolation");
  host.invokeMethod("onSecurityViolation", Value(ValueMap{}), nullptr);
  EXPECT_EQ(calls, 2);
}

TEST_F(ChannelTest, EachKindOfAnswerArrivesAsItWasGiven) {
  struct Case {
    const char* name;
    std::function<void(MethodResult&)> answer;
    MethodReply expected;
  };
  const std::vector<Case> cases = {
      {"success with value", [](MethodResult& r) { r.success(Value(int32_t{5})); },
       MethodReply::success(Value(int32_t{5}))},
      {"success without value", [](MethodResult& r) { r.success(); },
       MethodReply::success(Value())},
      {"error with message and details",
       [](MethodResult& r) { r.error("E_LOCK", std::string("Terkunci"), Value(ValueList{1})); },
       MethodReply::error("E_LOCK", std::string("Terkunci"), Value(ValueList{1}))},
      {"error with code only", [](MethodResult& r) { r.error("E_LOCK"); },
       MethodReply::error("E_LOCK")},
      {"not implemented", [](MethodResult& r) { r.notImplemented(); },
       MethodReply::notImplemented()},
      {"first answer wins",
       [](MethodResult& r) {
         r.success(Value(true));
         r.error("late");
         r.notImplemented();
       },
       MethodReply::success(Value(true))},
      {"dropped without answer", [](MethodResult&) {}, MethodReply::notImplemented()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    module.setMethodCallHandler(
        [&](const MethodCall&, std::unique_ptr<MethodResult> r) { c.answer(*r); });
    ReplyRecorder rec;
    host.invokeMethod("m", Value(), rec.handler());
    ASSERT_EQ(rec.replies.size(), 1u);
    EXPECT_EQ(rec.replies[0], c.expected);
  }
}

TEST_F(ChannelTest, NoHandlerOnTheChannelIsNotImplemented) {
  ReplyRecorder rec;
  host.invokeMethod("enableLockdown", Value(), rec.handler());

  module.setMethodCallHandler(
      [](const MethodCall&, std::unique_ptr<MethodResult> r) { r->success(Value(true)); });
  module.setMethodCallHandler(nullptr);
  host.invokeMethod("enableLockdown", Value(), rec.handler());

  MethodChannel other(pipe.hostEnd(), "orvanel.exam/other");
  other.invokeMethod("enableLockdown", Value(), rec.handler());

  ASSERT_EQ(rec.replies.size(), 3u);
  for (const auto& r : rec.replies) EXPECT_TRUE(r.isNotImplemented());
}

TEST_F(ChannelTest, DestroyedChannelRemovesItsHandler) {
  ReplyRecorder rec;
  {
    MethodChannel temporary(pipe.moduleEnd(), "orvanel.exam/temporary");
    temporary.setMethodCallHandler(
        [](const MethodCall&, std::unique_ptr<MethodResult> r) { r->success(Value(true)); });
    MethodChannel(pipe.hostEnd(), "orvanel.exam/temporary").invokeMethod("a", {}, rec.handler());
  }
  MethodChannel(pipe.hostEnd(), "orvanel.exam/temporary").invokeMethod("a", {}, rec.handler());
  ASSERT_EQ(rec.replies.size(), 2u);
  EXPECT_TRUE(rec.replies[0].isSuccess());
  EXPECT_TRUE(rec.replies[1].isNotImplemented());
}

TEST_F(ChannelTest, MalformedCallsAreNotImplementedWithoutReachingTheHandler) {
  int calls = 0;
  module.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> r) {
    ++calls;
    r->success(Value(true));
  });
  const std::vector<Bytes> malformed = {
      {}, {0x00}, {0x07, 0x01, 'a'}, {0x07, 0x05, 'a'}, {0x07, 0x01, 'a', 0x00, 0x00}, {0x09, 0x00},
  };
  for (const Bytes& bytes : malformed) {
    std::optional<Bytes> reply;
    pipe.hostEnd().send(kChannel, bytes, [&](const uint8_t* data, size_t size) {
      reply = Bytes(data, data + size);
    });
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->empty());
  }
  EXPECT_EQ(calls, 0);
}

TEST_F(ChannelTest, MalformedReplyBytesBecomeAMalformedReplyError) {
  pipe.moduleEnd().setMessageHandler(kChannel, [](const uint8_t*, size_t, BinaryReply reply) {
    const uint8_t garbage[] = {0x00, 0x07, 0x09};
    reply(garbage, sizeof(garbage));
  });
  ReplyRecorder rec;
  host.invokeMethod("enableLockdown", Value(), rec.handler());
  ASSERT_EQ(rec.replies.size(), 1u);
  EXPECT_TRUE(rec.replies[0].isError());
  EXPECT_EQ(rec.replies[0].errorCode, "malformed-reply");
}

TEST_F(ChannelTest, AnswerCanComeAfterTheHandlerReturned) {
  std::vector<std::unique_ptr<MethodResult>> pending;
  module.setMethodCallHandler(
      [&](const MethodCall&, std::unique_ptr<MethodResult> r) { pending.push_back(std::move(r)); });
  ReplyRecorder rec;
  host.invokeMethod("first", Value(), rec.handler());
  host.invokeMethod("second", Value(), rec.handler());
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_TRUE(rec.replies.empty());

  pending[1]->success(Value("second"));
  pending[0]->error("first");
  pending[0]->success(Value("ignored"));
  pending.clear();  // answered results send nothing more when dropped

  ASSERT_EQ(rec.replies.size(), 2u);
  EXPECT_EQ(rec.replies[0], MethodReply::success(Value("second")));
  EXPECT_EQ(rec.replies[1], MethodReply::error("first"));
}

TEST(MessagePipe, LateAnswerAfterThePipeIsGoneIsIgnored) {
  auto pipe = std::make_unique<MessagePipe>();
  std::unique_ptr<MethodResult> pending;
  BinaryReply rawReply;
  int replies = 0;
  {
    MethodChannel host(pipe->hostEnd(), kChannel);
    MethodChannel module(pipe->moduleEnd(), kChannel);
    module.setMethodCallHandler(
        [&](const MethodCall&, std::unique_ptr<MethodResult> r) { pending = std::move(r); });
    host.invokeMethod("m", Value(), [&](const MethodReply&) { ++replies; });
    pipe->moduleEnd().setMessageHandler(
        "raw", [&](const uint8_t*, size_t, BinaryReply r) { rawReply = std::move(r); });
    pipe->hostEnd().send("raw", Bytes{0x00}, [&](const uint8_t*, size_t) { ++replies; });
  }
  pipe.reset();
  ASSERT_TRUE(pending && rawReply);
  pending->success(Value(true));
  pending.reset();
  rawReply(nullptr, 0);
  EXPECT_EQ(replies, 0);
}

TEST(MessagePipe, RepliesAreDeliveredAtMostOnceEvenFromCopies) {
  MessagePipe pipe;
  std::vector<BinaryReply> copies;
  pipe.moduleEnd().setMessageHandler("c", [&](const uint8_t*, size_t, BinaryReply r) {
    copies.push_back(r);
    copies.push_back(r);
  });
  int replies = 0;
  pipe.hostEnd().send("c", Bytes{0x00}, [&](const uint8_t*, size_t) { ++replies; });
  ASSERT_EQ(copies.size(), 2u);
  const uint8_t b = 0x01;
  copies[0](&b, 1);
  copies[1](&b, 1);
  copies[0](nullptr, 0);
  EXPECT_EQ(replies, 1);
}

TEST_F(ChannelTest, HandlersMaySendAndReplaceHandlersWhileRunning) {
  // The host answers the module's call with what the module itself answers to a nested call.
  module.setMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> r) {
    r->success(Value("module saw " + call.method));
  });
  host.setMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> r) {
    std::shared_ptr<MethodResult> outer(std::move(r));
    host.invokeMethod("nested", Value(),
                      [outer](const MethodReply& nested) { outer->success(nested.value); });
    // Replace itself mid-call: the running closure must stay intact.
    std::string method = call.method;
    host.setMethodCallHandler(nullptr);
    EXPECT_EQ(method, call.method);
  });
  ReplyRecorder rec;
  module.invokeMethod("outer", Value(), rec.handler());
  module.invokeMethod("outer", Value(), rec.handler());
  ASSERT_EQ(rec.replies.size(), 2u);
  EXPECT_EQ(rec.replies[0], MethodReply::success(Value("module saw nested")));
  EXPECT_TRUE(rec.replies[1].isNotImplemented());
}

}  // namespace
}  // namespace orv
