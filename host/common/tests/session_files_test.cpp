#include "host/common/session_files.h"

#include <gtest/gtest.h>

namespace orv::host {
namespace {

TEST(SessionFilesTest, OverrideHasTheExactBytes) {
  EXPECT_EQ(FormatProctorOverride(1700000000000, kOverrideReasonHost),
            "{\"override_until_ms\":1700000600000,\"reason\":\"master_hotkey\"}\n");
  EXPECT_EQ(FormatProctorOverride(0, kOverrideReasonApp),
            "{\"override_until_ms\":600000,\"reason\":\"updater_or_override\"}\n");
}

TEST(SessionFilesTest, FileTimeCountsFromTheUnixEpoch) {
  EXPECT_EQ(FileTimeToUnixMs(116444736000000000ULL), 0);
  // 2024-01-01T00:00:00Z, plus 9999 units that the integer division drops.
  EXPECT_EQ(FileTimeToUnixMs(133485408000000000ULL + 9999), 1704067200000);
}

TEST(SessionFilesTest, MarkerIsCompactJsonWithEscapedCode) {
  EXPECT_EQ(FormatSessionMarker("UJIAN-01", 1704067200000),
            "{\"code\":\"UJIAN-01\",\"updated_at\":1704067200000}");
  EXPECT_EQ(FormatSessionMarker("a\"b\\c\nd\x01", 5),
            "{\"code\":\"a\\\"b\\\\c\\nd\\u0001\",\"updated_at\":5}");
  // UTF-8 passes through unchanged.
  EXPECT_EQ(FormatSessionMarker("ujian\xC3\xA9", 1),
            "{\"code\":\"ujian\xC3\xA9\",\"updated_at\":1}");
}

}  // namespace
}  // namespace orv::host
