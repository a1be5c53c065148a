#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "orv/standard_codec.h"
#include "value_testing.h"

namespace orv {
namespace {

Bytes bytesOf(std::initializer_list<int> list) {
  Bytes b;
  for (int x : list) b.push_back(static_cast<uint8_t>(x));
  return b;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Value nested(int depth, Value leaf) {
  Value v = std::move(leaf);
  for (int i = 0; i < depth; ++i) v = Value(ValueList{std::move(v)});
  return v;
}

Value nestedMaps(int depth) {
  Value v("leaf");
  for (int i = 0; i < depth; ++i) v = Value(ValueMap{{Value(i), std::move(v)}});
  return v;
}

Value violationArgument() {
  return Value(ValueMap{{"reason", "Mencoba mengunci layar atau Ctrl+Alt+Del"}});
}

struct RoundTripCase {
  const char* name;
  Value value;
};

std::vector<RoundTripCase> roundTripCases() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return {
      {"null", Value()},
      {"true", Value(true)},
      {"false", Value(false)},
      {"int32 zero", Value(int32_t{0})},
      {"int32 min", Value(std::numeric_limits<int32_t>::min())},
      {"int32 max", Value(std::numeric_limits<int32_t>::max())},
      {"int64 min", Value(std::numeric_limits<int64_t>::min())},
      {"int64 max", Value(std::numeric_limits<int64_t>::max())},
      {"int64 small stays int64", Value(int64_t{7})},
      {"double", Value(3.141592653589793)},
      {"double -0.0", Value(-0.0)},
      {"double +inf", Value(std::numeric_limits<double>::infinity())},
      {"double -inf", Value(-std::numeric_limits<double>::infinity())},
      {"double NaN", Value(nan)},
      {"double NaN with payload", Value(std::bit_cast<double>(uint64_t{0x7ff4000000000123}))},
      {"double denormal", Value(std::numeric_limits<double>::denorm_min())},
      {"empty string", Value("")},
      {"non-ASCII string", Value("Ujian Matematika – kelas 9 ✓ 日本語")},
      {"invalid UTF-8 kept as bytes", Value(std::string("\xff\xfe\xc3", 3))},
      {"embedded NUL", Value(std::string("a\0b", 3))},
      {"string 253 bytes", Value(std::string(253, 'a'))},
      {"string 254 bytes", Value(std::string(254, 'b'))},
      {"string 65535 bytes", Value(std::string(65535, 'c'))},
      {"string 65536 bytes", Value(std::string(65536, 'd'))},
      {"string 1 MiB", Value(std::string(1 << 20, 'e'))},
      {"empty list", Value(ValueList{})},
      {"empty map", Value(ValueMap{})},
      {"list of 300 items", Value(ValueList(300, Value(int32_t{1})))},
      {"mixed list", Value(ValueList{Value(), true, int32_t{-1}, int64_t{1} << 40, 2.5, "x"})},
      {"lists 64 deep", nested(kMaxNestingDepth - 1, Value(ValueList{}))},
      {"maps 64 deep", nestedMaps(kMaxNestingDepth)},
      {"map with non-string keys",
       Value(ValueMap{{Value(int32_t{1}), "one"},
                      {Value(), "null key"},
                      {Value(ValueList{"k"}), true},
                      {Value(2.0), Value(ValueMap{{"inner", int64_t{-5}}})}})},
      {"map keeps duplicate keys in order", Value(ValueMap{{"b", 1}, {"a", 2}, {"b", 3}})},
      {"violation argument", violationArgument()},
  };
}

TEST(StandardCodec, ValuesSurviveARoundTripAndReencodeToTheSameBytes) {
  for (const auto& c : roundTripCases()) {
    SCOPED_TRACE(c.name);
    Bytes bytes = encodeValue(c.value);
    std::optional<Value> decoded = decodeValue(bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(sameValue(*decoded, c.value));
    EXPECT_EQ(encodeValue(*decoded), bytes);
  }
}

TEST(StandardCodec, GoldenBytes) {
  struct Case {
    const char* name;
    Value value;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {"null", Value(), bytesOf({0x00})},
      {"true", Value(true), bytesOf({0x01})},
      {"false", Value(false), bytesOf({0x02})},
      {"int32", Value(int32_t{-2}), bytesOf({0x03, 0xFE, 0xFF, 0xFF, 0xFF})},
      {"int64", Value(int64_t{1} << 40),
       bytesOf({0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00})},
      {"double", Value(1.5), bytesOf({0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F})},
      {"-0.0", Value(-0.0), bytesOf({0x06, 0, 0, 0, 0, 0, 0, 0, 0x80})},
      {"string", Value("ab"), bytesOf({0x07, 0x02, 0x61, 0x62})},
      {"UTF-8 string", Value("✓"), bytesOf({0x07, 0x03, 0xE2, 0x9C, 0x93})},
      {"list", Value(ValueList{int32_t{1}, "x"}),
       bytesOf({0x0C, 0x02, 0x03, 0x01, 0x00, 0x00, 0x00, 0x07, 0x01, 0x78})},
      {"map", Value(ValueMap{{"k", true}}), bytesOf({0x0D, 0x01, 0x07, 0x01, 0x6B, 0x01})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encodeValue(c.value), c.bytes);
  }
}

TEST(StandardCodec, SizesUseTheSmallestForm) {
  struct Case {
    size_t length;
    Bytes header;
  };
  const std::vector<Case> cases = {
      {0, bytesOf({0x07, 0x00})},
      {253, bytesOf({0x07, 0xFD})},
      {254, bytesOf({0x07, 0xFE, 0xFE, 0x00})},
      {65535, bytesOf({0x07, 0xFE, 0xFF, 0xFF})},
      {65536, bytesOf({0x07, 0xFF, 0x00, 0x00, 0x01, 0x00})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Bytes bytes = encodeValue(Value(std::string(c.length, 'z')));
    ASSERT_EQ(bytes.size(), c.header.size() + c.length);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + c.header.size()), c.header);
  }
}

TEST(StandardCodec, LongerSizeFormsThanNeededAreAccepted) {
  std::optional<Value> v = decodeValue(bytesOf({0x07, 0xFE, 0x01, 0x00, 0x61}));
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(*v, Value("a"));
  EXPECT_EQ(encodeValue(*v), bytesOf({0x07, 0x01, 0x61}));

  v = decodeValue(bytesOf({0x0C, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00}));
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(*v, Value(ValueList{Value()}));
}

TEST(StandardCodec, MethodCallAndEnvelopeGoldenBytes) {
  Bytes call = encodeMethodCall({"onSecurityViolation", violationArgument()});
  Bytes expected = bytesOf({0x07, 19});
  for (char ch : std::string("onSecurityViolation")) expected.push_back(ch);
  expected = concat(expected, bytesOf({0x0D, 0x01, 0x07, 0x06}));
  for (char ch : std::string("reason")) expected.push_back(ch);
  const std::string reason = "Mencoba mengunci layar atau Ctrl+Alt+Del";
  expected.push_back(0x07);
  expected.push_back(static_cast<uint8_t>(reason.size()));
  for (char ch : reason) expected.push_back(ch);
  EXPECT_EQ(call, expected);

  EXPECT_EQ(encodeMethodCall({"exitApp", Value()}),
            bytesOf({0x07, 0x07, 'e', 'x', 'i', 't', 'A', 'p', 'p', 0x00}));
  EXPECT_EQ(encodeSuccessEnvelope(Value(true)), bytesOf({0x00, 0x01}));
  EXPECT_EQ(encodeErrorEnvelope("E", std::nullopt, Value()),
            bytesOf({0x01, 0x07, 0x01, 'E', 0x00, 0x00}));
  EXPECT_EQ(encodeErrorEnvelope("E", std::string("m"), Value(int32_t{1})),
            bytesOf({0x01, 0x07, 0x01, 'E', 0x07, 0x01, 'm', 0x03, 0x01, 0x00, 0x00, 0x00}));
  EXPECT_TRUE(encodeReply(MethodReply::notImplemented()).empty());
}

TEST(StandardCodec, MethodCallsAndRepliesRoundTrip) {
  const std::vector<MethodCall> calls = {
      {"enableLockdown", Value()},
      {"onSecurityViolation", violationArgument()},
      {"launchInstallerAndExit",
       Value(ValueMap{{"installerPath", "C:\\Temp\\setup ✓.exe"}, {"logPath", ""}})},
      {"", Value(ValueList{})},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.method);
    std::optional<MethodCall> decoded = decodeMethodCall(encodeMethodCall(call));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, call);
  }

  const std::vector<MethodReply> replies = {
      MethodReply::success(Value(true)),
      MethodReply::success(Value()),
      MethodReply::error("denied", std::string("Tidak diizinkan"),
                         Value(ValueMap{{"retry", false}})),
      MethodReply::error("denied"),
      MethodReply::notImplemented(),
  };
  for (const auto& reply : replies) {
    SCOPED_TRACE(static_cast<int>(reply.kind));
    std::optional<MethodReply> decoded = decodeReply(encodeReply(reply));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, reply);
  }
}

TEST(StandardCodec, MalformedRepliesAndCallsAreRefused) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const std::vector<Case> replies = {
      {"unknown envelope", bytesOf({0x02, 0x00})},
      {"success without value", bytesOf({0x00})},
      {"success with two values", bytesOf({0x00, 0x01, 0x01})},
      {"error without details", bytesOf({0x01, 0x07, 0x01, 'E', 0x00})},
      {"error code not a string", bytesOf({0x01, 0x03, 0, 0, 0, 0, 0x00, 0x00})},
      {"error message neither string nor null", bytesOf({0x01, 0x07, 0x01, 'E', 0x01, 0x00})},
      {"error with trailing byte", bytesOf({0x01, 0x07, 0x01, 'E', 0x00, 0x00, 0x00})},
  };
  for (const auto& c : replies) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decodeReply(c.bytes).has_value());
  }

  const std::vector<Case> calls = {
      {"empty", Bytes()},
      {"name not a string", bytesOf({0x03, 0, 0, 0, 0, 0x00})},
      {"no argument", bytesOf({0x07, 0x01, 'a'})},
      {"two arguments", bytesOf({0x07, 0x01, 'a', 0x00, 0x00})},
      {"argument too deep", concat(bytesOf({0x07, 0x01, 'a'}),
                                   encodeValue(nested(kMaxNestingDepth, Value(ValueList{}))))},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decodeMethodCall(c.bytes).has_value());
  }
}

TEST(StandardCodec, EveryTruncationIsMalformed) {
  for (const auto& c : roundTripCases()) {
    SCOPED_TRACE(c.name);
    Bytes bytes = encodeValue(c.value);
    for (size_t n = 0; n < bytes.size(); ++n) {
      ASSERT_FALSE(decodeValue(ByteView(bytes.data(), n)).has_value()) << "prefix " << n;
    }
  }

  Bytes call = encodeMethodCall({"onSecurityViolation", violationArgument()});
  for (size_t n = 0; n < call.size(); ++n) {
    ASSERT_FALSE(decodeMethodCall(ByteView(call.data(), n)).has_value()) << "prefix " << n;
  }
  // The empty prefix of a reply is the valid "not implemented".
  for (const Bytes& reply : {encodeSuccessEnvelope(violationArgument()),
                             encodeErrorEnvelope("E", std::string("m"), violationArgument())}) {
    for (size_t n = 1; n < reply.size(); ++n) {
      ASSERT_FALSE(decodeReply(ByteView(reply.data(), n)).has_value()) << "prefix " << n;
    }
  }
}

TEST(StandardCodec, UnknownTagsAreMalformed) {
  const std::vector<int> known = {0x00, 0x01, 0x02, 0x03, 0x04, 0x06, 0x07, 0x0C, 0x0D};
  for (int tag = 0; tag < 256; ++tag) {
    if (std::find(known.begin(), known.end(), tag) != known.end()) continue;
    SCOPED_TRACE(tag);
    Bytes alone = bytesOf({tag});
    Bytes padded = bytesOf({tag, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(decodeValue(alone).has_value());
    EXPECT_FALSE(decodeValue(padded).has_value());
    EXPECT_FALSE(decodeValue(bytesOf({0x0C, 0x01, tag})).has_value());
  }
}

TEST(StandardCodec, DeclaredSizesBeyondTheBufferAreMalformed) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {"string 4 GiB", bytesOf({0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'})},
      {"list 4 Gi items", bytesOf({0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
      {"map 4 Gi pairs", bytesOf({0x0D, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
      {"string one byte short", bytesOf({0x07, 0x03, 'a', 'b'})},
      {"list one item short", bytesOf({0x0C, 0x03, 0x00, 0x00})},
      {"map with half the bytes its pairs need", bytesOf({0x0D, 0x02, 0x00, 0x00})},
      {"uint16 size cut off", bytesOf({0x07, 0xFE, 0x01})},
      {"uint32 size cut off", bytesOf({0x07, 0xFF, 0x01, 0x00, 0x00})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decodeValue(c.bytes).has_value());
  }
}

TEST(StandardCodec, NestingDeeperThanTheLimitIsMalformed) {
  EXPECT_TRUE(decodeValue(encodeValue(nested(kMaxNestingDepth - 1, Value(ValueList{})))));
  EXPECT_FALSE(decodeValue(encodeValue(nested(kMaxNestingDepth, Value(ValueList{})))));
  EXPECT_TRUE(decodeValue(encodeValue(nestedMaps(kMaxNestingDepth))));
  EXPECT_FALSE(decodeValue(encodeValue(nestedMaps(kMaxNestingDepth + 1))));
  EXPECT_FALSE(decodeReply(
      concat(bytesOf({0x00}), encodeValue(nested(kMaxNestingDepth, Value(ValueList{}))))));

  // Far deeper than any stack would take if the decoder recursed without a limit.
  Bytes deep;
  for (int i = 0; i < 1'000'000; ++i) deep.insert(deep.end(), {0x0C, 0x01});
  deep.push_back(0x00);
  EXPECT_FALSE(decodeValue(deep).has_value());
}

TEST(StandardCodec, TrailingBytesAreMalformed) {
  for (const Value& v : {Value(), Value("abc"), violationArgument()}) {
    EXPECT_FALSE(decodeValue(concat(encodeValue(v), bytesOf({0x00}))).has_value());
  }
  EXPECT_FALSE(decodeReply(concat(encodeSuccessEnvelope(Value(true)), bytesOf({0x00}))));
}

// Random buffers built mostly from tag and size bytes, so many reach deep into the decoder.
TEST(StandardCodec, RandomBuffersNeverCrashAndDecodedValuesRoundTrip) {
  std::mt19937 rng(20240611);
  const uint8_t alphabet[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x06, 0x07, 0x0C,
                              0x0D, 0xFE, 0xFF, 0x05, 0x02, 0x01, 0x00, 0x61};
  int decodedCount = 0;
  for (int i = 0; i < 200'000; ++i) {
    Bytes buffer(rng() % 48);
    for (uint8_t& b : buffer) {
      b = (rng() % 4 == 0) ? static_cast<uint8_t>(rng()) : alphabet[rng() % sizeof(alphabet)];
    }
    if (std::optional<Value> v = decodeValue(buffer)) {
      ++decodedCount;
      std::optional<Value> again = decodeValue(encodeValue(*v));
      ASSERT_TRUE(again.has_value());
      ASSERT_TRUE(sameValue(*again, *v));
    }
    if (std::optional<MethodCall> call = decodeMethodCall(buffer)) {
      ASSERT_EQ(decodeMethodCall(encodeMethodCall(*call))->method, call->method);
    }
    if (std::optional<MethodReply> reply = decodeReply(buffer)) {
      std::optional<MethodReply> again = decodeReply(encodeReply(*reply));
      ASSERT_TRUE(again.has_value());
      ASSERT_EQ(again->kind, reply->kind);
    }
  }
  // The generator must actually produce valid buffers, or the round-trip checks prove nothing.
  EXPECT_GT(decodedCount, 1000);
}

}  // namespace
}  // namespace orv
