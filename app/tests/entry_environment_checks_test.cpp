// The exam environment checks: their order, their dialogs, and a screen that goes away.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "app/core/services/integrity_guard.h"
#include "app/core/services/security_channel.h"
#include "app/views/entry/integrity_dialogs.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/overlay_stack.h"
#include "orv/message_pipe.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace orv::test {
namespace {

struct Answers {
  bool bluetooth = false, headset = false, displays = false, dndGranted = true;
};

class EnvironmentChecks : public ::testing::Test {
 protected:
  EnvironmentChecks() : channel(pipe.moduleEnd(), clock, dir.paths()) {
    window.resize(900, 700);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    stack = new ui::OverlayStack(&window);
    layout->addWidget(stack);
    screen = new QLabel(QStringLiteral("screen"));
    stack->setHome(screen);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  IntegrityGuard::Queries queries(const Answers& a) {
    auto answer = [this](const char* name, bool value) {
      return [this, name, value]() -> QCoro::Task<bool> {
        asked.push_back(name);
        co_return value;
      };
    };
    return {answer("bluetooth", a.bluetooth), answer("headset", a.headset),
            answer("displays", a.displays), answer("dnd", a.dndGranted)};
  }
  // Starts the checks; the result lands in `result`.
  void start(const Answers& a) {
    result.reset();
    asked.clear();
    [](EnvironmentChecks* self, IntegrityGuard::Queries q) -> QCoro::Task<> {
      QPointer<QWidget> s = self->screen;
      const bool ok = co_await entry::verifyExamEnvironment(s, std::move(q), self->channel);
      self->result = ok;
    }(this, queries(a));
  }
  // The same over the channel's own answers.
  void startOnChannel() {
    result.reset();
    [](EnvironmentChecks* self) -> QCoro::Task<> {
      QPointer<QWidget> s = self->screen;
      const bool ok = co_await entry::verifyExamEnvironment(s, self->channel);
      self->result = ok;
    }(this);
  }
  ui::DialogFrame* top() const { return qobject_cast<ui::DialogFrame*>(stack->topContent()); }
  QString title() const { return top() ? top()->titleLabel()->text() : QString(); }
  void press(const QString& text) {
    ASSERT_NE(top(), nullptr);
    for (auto* b : top()->findChildren<ui::MaterialButton*>()) {
      if (b->text() == text) {
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        return;
      }
    }
    FAIL() << "no button " << text.toStdString();
  }

  TempDir dir;
  FakeClock clock;
  MessagePipe pipe;
  SecurityChannel channel;
  QWidget window;
  ui::OverlayStack* stack;
  QPointer<QWidget> screen;
  std::vector<std::string> asked;
  std::optional<bool> result;
};

TEST_F(EnvironmentChecks, FirstProblemWinsAndStopsTheStart) {
  const struct {
    const char* name;
    Answers answers;
    QString title;
    std::vector<std::string> asked;
  } cases[] = {
      {"bluetooth", {true, true, true, false}, "BLUETOOTH AKTIF!!", {"bluetooth"}},
      {"headset", {false, true, true, false}, "HEADSET AKTIF!!", {"bluetooth", "headset"}},
      {"displays",
       {false, false, true, false},
       "MONITOR GANDA AKTIF!!",
       {"bluetooth", "headset", "displays"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.answers);
    ASSERT_TRUE(QTest::qWaitFor([&] { return title() == c.title; }));
    EXPECT_FALSE(result.has_value()) << "the check waits for the warning to close";
    press("Saya Mengerti & Matikan");
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(top(), nullptr);
  }
}

TEST_F(EnvironmentChecks, DoNotDisturbIsOfferedButNeverStopsTheStart) {
  for (const QString choice : {QStringLiteral("Lewati"), QStringLiteral("Buka Akses DND")}) {
    SCOPED_TRACE(choice.toStdString());
    start({false, false, false, false});
    ASSERT_TRUE(QTest::qWaitFor([&] { return title() == "Mode Jangan Ganggu (DND)"; }));
    press(choice);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(top(), nullptr);
  }
  // Granted: no dialog at all.
  start({});
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }));
  EXPECT_TRUE(*result);
  EXPECT_EQ(stack->dialogCount(), 0);
}

TEST_F(EnvironmentChecks, ThisPlatformOnlyEverStopsForDisplays) {
  // The channel's own answers: no Bluetooth, no headset, permission granted; one display
  // (nobody answers the display query on this pipe, which counts as one).
  startOnChannel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }));
  EXPECT_TRUE(*result);
  EXPECT_EQ(stack->dialogCount(), 0);
}

TEST_F(EnvironmentChecks, ScreenGoneMeansNoDialogAndAPass) {
  delete screen.data();
  start({true, true, true, false});
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }));
  EXPECT_TRUE(*result);
  EXPECT_EQ(stack->dialogCount(), 0);
  EXPECT_EQ(asked, (std::vector<std::string>{"bluetooth", "headset", "displays", "dnd"}));
}

}  // namespace
}  // namespace orv::test
