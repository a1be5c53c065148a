// libFuzzer target for exam input decoding: any text must decode without crashing, within
// bounded time, and the only failure allowed is ExamInputError.
#include <cstddef>
#include <cstdint>

#include "app/core/services/exam_input_decoder.h"

namespace {

const orv::ExamInputSettings& settings() {
  static const orv::ExamInputSettings s = [] {
    orv::ExamInputSettings v;
    v.xorKey = "TALVEXOR";
    v.linkPrefixes = {"forms.gle/",           "docs.google.com/", "forms.office.com/",
                      "forms.microsoft.com/", "bit.ly/",          "s.id/",
                      "tinyurl.com/",         "quizizz.com/",     "ujian.orvanel.sch.id",
                      "orvanel.sch.id"};
    return v;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  try {
    const orv::DecodedExamInput d = orv::decodeExamInput(input, settings());
    if (orv::startsWithHttpScheme(d.value)) {
      if (const auto url = orv::parseWebUrl(d.value))
        (void)orv::extractTokenFromServerUrl(*url, settings());
    }
  } catch (const orv::ExamInputError&) {
  }
  return 0;
}
