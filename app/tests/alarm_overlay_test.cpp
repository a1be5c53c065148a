// The alarm screen: counts five ticks down while flashing, stops the siren and closes itself;
// no key closes it earlier.
#include "app/views/exam/alarm_overlay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <set>

#include "app/core/services/audio_service.h"
#include "app/views/ui/overlay_stack.h"
#include "tests/support/fake_clock.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

struct AlarmOverlayTest : ::testing::Test {
  // The audio service's own 5 s auto-stop never fires: its clock does not move.
  test::FakeClock clock;
  AudioService audio{clock,
                     [](const QString& id) { return std::make_unique<SilentAudioPlayer>(id); },
                     {[]() -> QCoro::Task<> { co_return; }, [](const QString&) {}}};
  ui::OverlayStack stack;
};

TEST_F(AlarmOverlayTest, CountsFiveToOneFlashesThenStopsTheSirenAndCloses) {
  stack.resize(800, 600);
  stack.show();
  QCoro::waitFor(audio.triggerLoudAlarm(QStringLiteral("sebelumnya")));  // already sounding
  auto* overlay =
      new AlarmOverlay("PERCOBAAN KELUAR PAKSA", "PESAN", "Peringatan!", audio, 80ms, 10ms);
  QPointer<AlarmOverlay> alive(overlay);
  bool closed = false;
  auto task = [](ui::OverlayStack& s, AlarmOverlay* o, bool* c) -> QCoro::Task<> {
    co_await s.showOverlay(o);
    *c = true;
  }(stack, overlay, &closed);

  EXPECT_EQ(overlay->sirenLine(), "Sirine Peringatan: 5 / 5");
  std::vector<int> counts;
  std::set<QRgb> colours;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (!alive) return true;
        if (counts.empty() || counts.back() != alive->remainingCycles())
          counts.push_back(alive->remainingCycles());
        colours.insert(alive->backgroundColor().rgb() & 0xFFFFFF);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(alive, &esc);
        return false;
      },
      3000));
  EXPECT_EQ(counts, (std::vector<int>{5, 4, 3, 2, 1}));
  EXPECT_EQ(colours, (std::set<QRgb>{0xD32F2F, 0x1B1B1B}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 1000)) << "the awaited overlay completed";
  EXPECT_FALSE(audio.isSirenSounding());
}

}  // namespace
}  // namespace orv
