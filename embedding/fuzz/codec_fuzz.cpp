// Any bytes: decoding never reads outside the buffer, and whatever decodes survives an
// encode/decode round trip unchanged.
#include <cstdlib>

#include "orv/standard_codec.h"
#include "value_testing.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  ByteView bytes(data, size);

  if (std::optional<Value> v = decodeValue(bytes)) {
    std::optional<Value> again = decodeValue(encodeValue(*v));
    check(again && sameValue(*again, *v));
  }

  if (std::optional<MethodCall> call = decodeMethodCall(bytes)) {
    std::optional<MethodCall> again = decodeMethodCall(encodeMethodCall(*call));
    check(again && again->method == call->method && sameValue(again->arguments, call->arguments));
  }

  if (std::optional<MethodReply> reply = decodeReply(bytes)) {
    std::optional<MethodReply> again = decodeReply(encodeReply(*reply));
    check(again && again->kind == reply->kind && sameValue(again->value, reply->value) &&
          again->errorCode == reply->errorCode && again->errorMessage == reply->errorMessage &&
          sameValue(again->errorDetails, reply->errorDetails));
  }
  return 0;
}
