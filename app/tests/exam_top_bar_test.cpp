// The top bar's pure rules: zoom bounds, the clock text, the battery's look.
#include "app/views/exam/exam_top_bar.h"

#include <gtest/gtest.h>

namespace orv::exam {
namespace {

TEST(TextZoomTest, StaysWithinItsBounds) {
  struct {
    int current, delta, expected;
  } cases[] = {{150, 10, 150}, {145, 10, 150}, {85, -10, 85},
               {90, -10, 85},  {105, 10, 115}, {105, -10, 95}};
  for (const auto& c : cases)
    EXPECT_EQ(adjustedTextZoom(c.current, c.delta), c.expected) << c.current << " " << c.delta;
  EXPECT_EQ(textSizeMenuTexts(105),
            (QStringList{"Perbesar Teks (+10%) [105%]", "Perkecil Teks (-10%) [105%]",
                         "Reset Ukuran Normal (100%)"}));
}

TEST(ClockTextTest, TwoDigitHoursAndMinutes) {
  EXPECT_EQ(clockText(QTime(9, 5)), "09:05");
  EXPECT_EQ(clockText(QTime(0, 5)), "00:05");
  EXPECT_EQ(clockText(QTime(23, 59, 59)), "23:59");
}

TEST(BatteryLookTest, IconAndColourByLevel) {
  const BatteryLook low = batteryLook(20), mid = batteryLook(21), top = batteryLook(94),
                    full = batteryLook(95);
  EXPECT_EQ(low.icon, static_cast<ui::Icon>(0xe19c));
  EXPECT_EQ(mid.icon, static_cast<ui::Icon>(0xe1a5));
  EXPECT_EQ(top.icon, mid.icon);
  EXPECT_EQ(full.icon, ui::Icon::BatteryFull);
  EXPECT_NE(low.color, mid.color);
  EXPECT_EQ(mid.color, full.color);
  EXPECT_GT(low.color.red(), low.color.green()) << "red at 20 or less";
}

}  // namespace
}  // namespace orv::exam
