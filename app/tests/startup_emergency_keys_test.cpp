// The emergency key handler: its decision, and the real handler in front of a screen.
#include <QKeyEvent>
#include <QVBoxLayout>

#include "app/main/emergency_key_handler.h"
#include "app/tests/startup_test_root.h"

namespace orv::test {
namespace {

using Action = EmergencyKeyAction;

TEST(EmergencyKeyDecision, Chords) {
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, alt = Qt::AltModifier,
                              all = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
  const struct {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    QSet<int> held;
    bool locked;
    Action expected;
  } cases[] = {
      {"ctrl K with M held", Qt::Key_K, ctrl, {Qt::Key_M}, false, Action::Exit},
      {"ctrl M with K held", Qt::Key_M, ctrl, {Qt::Key_K}, false, Action::Exit},
      {"ctrl chord, exit closed", Qt::Key_M, ctrl, {Qt::Key_K}, true, Action::Refuse},
      {"ctrl alt shift chord", Qt::Key_M, all, {Qt::Key_K}, false, Action::ExitWithOverride},
      {"ctrl alt shift chord, locked", Qt::Key_K, all, {Qt::Key_M}, true, Action::ExitWithOverride},
      {"ctrl one letter only", Qt::Key_K, ctrl, {}, false, Action::Pass},
      {"letters without ctrl", Qt::Key_K, Qt::NoModifier, {Qt::Key_M}, false, Action::Pass},
      {"alt shift chord without ctrl",
       Qt::Key_K,
       alt | Qt::ShiftModifier,
       {Qt::Key_M},
       false,
       Action::Pass},
      {"alt F4", Qt::Key_F4, alt, {}, false, Action::Consume},
      {"alt tab", Qt::Key_Tab, alt, {}, false, Action::Consume},
      {"alt shift tab", Qt::Key_Backtab, alt | Qt::ShiftModifier, {}, false, Action::Consume},
      {"F4 alone", Qt::Key_F4, Qt::NoModifier, {}, false, Action::Pass},
      {"tab alone", Qt::Key_Tab, Qt::NoModifier, {}, false, Action::Pass},
      {"other letters", Qt::Key_J, ctrl, {Qt::Key_N}, false, Action::Pass},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decideEmergencyKey(c.key, c.mods, c.held, 'K', 'M', c.locked), c.expected);
  }
  // The letters are a build setting, in either case.
  EXPECT_EQ(decideEmergencyKey(Qt::Key_Q, Qt::ControlModifier, {Qt::Key_W}, 'q', 'w', false),
            Action::Exit);
}

// Records the keys other than modifiers that reach it.
class KeyRecorder : public QWidget {
 public:
  KeyRecorder() { setFocusPolicy(Qt::StrongFocus); }
  std::vector<int> pressed;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    const int k = e->key();
    if (k != Qt::Key_Control && k != Qt::Key_Alt && k != Qt::Key_Shift) pressed.push_back(k);
    e->accept();
  }
};

class EmergencyKeys : public ::testing::Test {
 protected:
  EmergencyKeys() {
    window.resize(400, 300);
    auto* layout = new QVBoxLayout(&window);
    recorder = new KeyRecorder();
    layout->addWidget(recorder);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    recorder->setFocus();
    t.root->installEmergencyKeyHandler();
  }
  void chord(Qt::KeyboardModifiers mods) {
    QTest::keyPress(recorder, Qt::Key_K, mods);
    QTest::keyPress(recorder, Qt::Key_M, mods);
    QTest::keyRelease(recorder, Qt::Key_M, mods);
    QTest::keyRelease(recorder, Qt::Key_K, mods);
  }

  StartupRoot t;
  QWidget window;
  KeyRecorder* recorder;
};

TEST_F(EmergencyKeys, AltTabAndAltF4NeverReachAScreen) {
  QTest::keyClick(recorder, Qt::Key_Tab, Qt::AltModifier);
  QTest::keyClick(recorder, Qt::Key_F4, Qt::AltModifier);
  QTest::keyClick(recorder, Qt::Key_A);
  EXPECT_EQ(recorder->pressed, std::vector<int>{Qt::Key_A});
  EXPECT_TRUE(t.endedWith.empty());
}

TEST_F(EmergencyKeys, CtrlChordExitsWithoutOverride) {
  chord(Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !t.endedWith.empty(); }));
  EXPECT_EQ(t.host.count("disableLockdown"), 1);
  EXPECT_EQ(t.host.count("exitApp"), 1);
  EXPECT_EQ(t.host.count("writeProctorOverride"), 0);
  // K reached the screen before M completed the chord; M did not.
  EXPECT_EQ(recorder->pressed, std::vector<int>{Qt::Key_K});
}

// The proctor's lock and an open coded exam both close the no-code exit; each refusal is
// written down with its reason.
TEST_F(EmergencyKeys, CtrlChordIsSwallowedAndLoggedWhileTheExitIsClosed) {
  auto refusals = [&] {
    std::vector<QString> out;
    for (const auto& e : t.root->activity().entries())
      if (e.category == kExitRefusedCategory) out.push_back(e.message);
    return out;
  };
  const QString refused = QStringLiteral("Tombol keluar Ctrl+K+M ditolak: ");
  t.root->exitGuard().setCodedExamOpen(true);
  chord(Qt::ControlModifier);
  t.root->exitGuard().setCodedExamOpen(false);
  ASSERT_NO_FATAL_FAILURE(t.lockExit());
  chord(Qt::ControlModifier);
  QTest::qWait(200);
  EXPECT_TRUE(t.endedWith.empty());
  EXPECT_EQ(t.host.count("exitApp"), 0);
  EXPECT_EQ(recorder->pressed, (std::vector<int>{Qt::Key_K, Qt::Key_K}));
  EXPECT_EQ(refusals(), (std::vector<QString>{refused + "ujian ini memakai kode keluar",
                                              refused + "Exit-Lock pengawas aktif"}));
}

// The exam screen opening a coded session tells the host, which then closes its own chord;
// what the host refuses comes back as an event and is written down whatever screen shows.
TEST_F(EmergencyKeys, CodedExamIsToldToTheHostAndTheHostsRefusalsAreLogged) {
  t.root->exitGuard().setCodedExamOpen(true);
  t.root->exitGuard().setCodedExamOpen(true);
  t.root->exitGuard().setCodedExamOpen(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.host.count("setExitCodeRequired") == 2; }));
  EXPECT_EQ(t.host.argumentsOf("setExitCodeRequired"),
            (std::vector<Value>{Value(ValueMap{{Value("required"), Value(true)}}),
                                Value(ValueMap{{Value("required"), Value(false)}})}));
  t.root->exitGuard().setCodedExamOpen(true);
  t.host.sendEvent("onExitChordRefused");
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (const auto& e : t.root->activity().entries())
      if (e.category == kExitRefusedCategory && e.details == QStringLiteral("sumber: host"))
        return true;
    return false;
  }));
}

TEST_F(EmergencyKeys, MasterChordExitsWithTheOverrideEvenWhenLocked) {
  t.lockExit();
  chord(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !t.endedWith.empty(); }));
  EXPECT_EQ(t.host.count("writeProctorOverride"), 1);
  EXPECT_EQ(t.host.count("exitApp"), 1);
}

}  // namespace
}  // namespace orv::test
