// The product as a student meets it: the real host and module on a 1280 x 800 desktop with
// a window manager, against the dev exam server. Positions are those of the kiosk window at
// that size. Every step waits for what the program shows or writes; only a check that
// something does not happen gives it a fixed moment.
#include <gtest/gtest.h>

#include <cstdio>

#include <httplib.h>
#include <QDirIterator>
#include <QFile>
#include <memory>
#include <optional>
#include <thread>

#include "tests/e2e/exam_world.h"

// Another X client's view of the display (Xlib: after every Qt header).
#include "host/linux/tests/x11_window_events.h"
#undef None
#undef Bool
#undef KeyPress
#undef KeyRelease

namespace orv::e2e {
namespace {

// Where the controls are in the 1280 x 800 kiosk window.
constexpr QPoint kTokenButton{640, 518};        // "MASUK DENGAN TOKEN", entry screen
constexpr QPoint kReloadButton{70, 24};         // top bar
constexpr QPoint kExitButton{1222, 24};         // "Keluar", top bar
constexpr QPoint kPageMargin{100, 400};         // the exam page's background beside its cards
constexpr QPoint kUpdateDialogClose{780, 486};  // "Tutup" of the update notice, entry screen
constexpr QPoint kAppExitPill{732, 647};        // "Keluar Aplikasi", entry screen
constexpr QPoint kAppExitConfirm{778, 462};     // its dialog's "Keluar"
// The attachments page of exam LAMP7 (tools/dev-exam-server/pages/lampiran.html).
constexpr QPoint kFileInput{252, 144};
constexpr QPoint kFrameWord{74, 275};  // "Materi" in the reading frame
constexpr QPoint kNotes{903, 333};     // the notes field beside the frame
const QRect kNotesArea{700, 256, 400, 150};
constexpr QPoint kSendButton{168, 511};  // "Kirim jawaban": asks confirm()
const QRect kConfirmAnswer{330, 455, 300, 70};
const QRect kPage{0, 60, 1260, 740};      // the web view below the top bar, without scroll bar
const QRect kCentre{400, 180, 480, 440};  // where dialogs open

constexpr QRgb kNavy = 0x0F1E36;          // top bar, dialogs
constexpr QRgb kNoticeRed = 0xC62828;     // refused navigation notice
constexpr QRgb kWrongCodeRed = 0xF87171;  // the exit dialog's wrong-code line
constexpr QRgb kAmber = 0xF59E0B;         // the open exit dialog's title icon
constexpr QRgb kRedLight = 0xEF4444;      // its "Kembali ke Menu"; the locked one's lock
constexpr QRgb kQueueStrip = 0xFEF5E7;    // the queue dialog's countdown strip
constexpr QRgb kCountdown = 0xFBBF24;     // the exit dialog's lockout countdown line
const QRect kNoticeArea{0, 600, 1280, 200};
constexpr QRgb kWarningRed = 0xD32F2F;  // the environment warnings' button

bool topBarShown(const QImage& shot) {
  return pixelsNear(shot, {300, 10, 200, 28}, kNavy, 6) > 4000;
}
// A scrim or a dialog darkens the light entry screen's corner.
bool overlayOnEntry(const QImage& shot) { return luminance(shot.pixel(20, 780)) < 200; }
bool dialogShown(const QImage& shot) { return pixelsNear(shot, kCentre, kNavy, 6) > 40000; }
bool warningShown(const QImage& shot) { return pixelsNear(shot, kCentre, kWarningRed, 24) > 3000; }
// The middle of the lowest red band in the window: a warning dialog's filled button.
std::optional<QPoint> redButton(const QImage& shot) {
  for (int y = shot.height() - 1; y >= 0; --y) {
    int n = 0, sum = 0;
    for (int x = 0; x < shot.width(); ++x) {
      const QRgb c = shot.pixel(x, y);
      if (std::abs(qRed(c) - qRed(kWarningRed)) < 24 &&
          std::abs(qGreen(c) - qGreen(kWarningRed)) < 24 &&
          std::abs(qBlue(c) - qBlue(kWarningRed)) < 24) {
        ++n;
        sum += x;
      }
    }
    if (n > 80) return QPoint(sum / n, y - 12);
  }
  return std::nullopt;
}
bool queueDialogShown(const QImage& shot) {
  return pixelsNear(shot, kCentre, kQueueStrip, 4) > 5000;
}

class ExamBrowserE2eTest : public ::testing::Test {
 protected:
  // The desktop, the dev server (with `serverArgs`) and the browser (with `browserArgs`).
  void open(const std::vector<std::string>& browserArgs,
            const std::vector<std::string>& serverArgs = {}, bool withProctor = false) {
    ASSERT_TRUE(world.startDesktop()) << world.error();
    ASSERT_TRUE(world.startServer(serverArgs, withProctor)) << world.error();
    ASSERT_TRUE(world.startBrowser(browserArgs)) << world.error();
  }
  void openExam() {
    ASSERT_NO_FATAL_FAILURE(open({"--token=ABC12"}));
    ASSERT_TRUE(world.waitForActivity("WEB_LOADED", "/exam/ABC12/viewform")) << world.browserLog();
  }
  bool waitForScreen(const std::function<bool(const QImage&)>& condition,
                     std::chrono::milliseconds timeout = 10s) {
    return waitUntil([&] { return condition(world.screenshot()); }, timeout);
  }
  void TearDown() override {
    // The last screen of a failed test, beside the test's log.
    if (HasFailure())
      world.screenshot().save(
          QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
          QStringLiteral("-failure.png"));
  }
  // Whether a file of the web profile's page storage holds `text`.
  bool profileHolds(const QByteArray& text) const {
    QDirIterator it(world.profileFolder() + QStringLiteral("/Local Storage"), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
      if (test::readFile(it.next()).contains(text)) return true;
    return false;
  }
  bool markerExists() const {
    return QFile::exists(world.machineFile(QStringLiteral("active_session.json")));
  }

  ExamWorld world;
};

TEST_F(ExamBrowserE2eTest, TokenTypedInTheDialogOpensTheExamAndAReloadKeepsTheAnswer) {
  ASSERT_NO_FATAL_FAILURE(open({}));
  world.click(kTokenButton.x(), kTokenButton.y());
  ASSERT_TRUE(waitForScreen(overlayOnEntry)) << "no token dialog";
  world.type("ABC12");
  world.key("Return");

  ASSERT_TRUE(world.waitForServerLine("POST /api/resolve-exam -> 200 code=ABC12"));
  ASSERT_TRUE(world.waitForActivity("WEB_LOADED", "/exam/ABC12/viewform"));
  EXPECT_TRUE(markerExists());
  ASSERT_TRUE(waitForScreen(topBarShown));

  // The first field of the form, reached from the page's margin.
  world.click(kPageMargin.x(), kPageMargin.y());
  world.key("Tab");
  const QImage empty = world.screenshot();
  world.type("Budi Santoso");
  QRect answer;
  ASSERT_TRUE(waitUntil(
      [&] {
        answer = changedArea(empty, world.screenshot(), kPage);
        return answer.width() > 60;
      },
      5s))
      << "the typed answer did not appear";
  answer.adjust(-4, -4, 4, 4);
  const int inked = darkPixels(world.screenshot(), answer);
  ASSERT_GT(inked, 100);
  ASSERT_LT(darkPixels(empty, answer), inked / 4);

  world.click(kReloadButton.x(), kReloadButton.y());
  ASSERT_TRUE(world.waitForServerLine("GET /exam/ABC12/viewform -> 200", 2));
  EXPECT_TRUE(waitForScreen([&](const QImage& s) { return darkPixels(s, answer) > inked / 2; }))
      << "the answer is not back after the reload";
}

TEST_F(ExamBrowserE2eTest, PageRefusesCopyPasteContextMenuAndRefusedHostsButFollowsAllowedWindows) {
  ASSERT_NO_FATAL_FAILURE(openExam());
  world.click(kPageMargin.x(), kPageMargin.y());
  world.key("Tab");
  world.type("Budi");
  world.key("ctrl+a");
  world.key("ctrl+c");
  world.key("Tab");  // the e-mail field
  const QImage beforePaste = world.screenshot();
  world.key("ctrl+v");
  // A paste shows within a frame or two; give it ample time before deciding it did not happen.
  std::this_thread::sleep_for(700ms);
  const QImage afterPaste = world.screenshot();
  // Only the blinking caret may differ (a pasted "Budi" is a few hundred dark pixels).
  EXPECT_LT(std::abs(darkPixels(afterPaste, kPage) - darkPixels(beforePaste, kPage)), 60);
  // The field had the focus: what is typed there does show.
  world.type("Budi");
  EXPECT_TRUE(waitForScreen(
      [&](const QImage& s) { return darkPixels(s, kPage) > darkPixels(afterPaste, kPage) + 100; },
      5s))
      << "the e-mail field did not have the focus";

  // No context menu opens at the pointer (the click also takes the focus back to the page).
  const QRect besidePointer{kPageMargin.x(), kPageMargin.y(), 120, 260};
  const QImage beforeMenu = world.screenshot();
  world.click(kPageMargin.x(), kPageMargin.y(), 3);
  std::this_thread::sleep_for(700ms);
  EXPECT_TRUE(changedArea(beforeMenu, world.screenshot(), besidePointer).isEmpty());

  // From the page: five fields, the essay, three choices, "Kirim", "Kirim nanti", the Docs
  // link, then the video link.
  for (int i = 0; i < 13; ++i) world.key("Tab");
  const int loadsBefore = world.serverLines("GET /exam/ABC12/viewform");
  world.key("Return");
  const QRect noticeArea{0, 600, 1280, 200};
  EXPECT_TRUE(waitForScreen(
      [&](const QImage& s) { return pixelsNear(s, noticeArea, kNoticeRed, 12) > 3000; }, 3s))
      << "no red notice for the refused link";
  EXPECT_EQ(world.serverLines("GET /exam/ABC12/viewform"), loadsBefore);
  EXPECT_TRUE(topBarShown(world.screenshot()));

  // Help, privacy, Microsoft, embed links, then "Buka materi di jendela baru".
  for (int i = 0; i < 5; ++i) world.key("Tab");
  world.key("Return");
  EXPECT_TRUE(world.waitForActivity("WEB_LOADED", "/exam/ABC12/frame?jendela=1", 10s))
      << "window.open to the exam's own host did not replace the page";
}

TEST_F(ExamBrowserE2eTest, FileInputOpensNoFileDialogAndAConfirmIsAskedInsideTheWindow) {
  ASSERT_NO_FATAL_FAILURE(open({"--token=LAMP7"}));
  ASSERT_TRUE(world.waitForActivity("WEB_LOADED", "/exam/LAMP7/lampiran")) << world.browserLog();
  ASSERT_TRUE(waitForScreen(topBarShown));
  const int windows = world.browserWindows();
  ASSERT_EQ(windows, 1);

  world.click(kFileInput.x(), kFileInput.y());
  ASSERT_TRUE(world.waitForActivity("FILE_UPLOAD_BLOCKED", "unggah berkas tidak diizinkan", 10s));
  EXPECT_TRUE(waitForScreen(
      [](const QImage& s) { return pixelsNear(s, kNoticeArea, kNoticeRed, 12) > 3000; }, 3s))
      << "no notice";
  std::this_thread::sleep_for(700ms);  // time for a file dialog that must not come
  EXPECT_EQ(world.browserWindows(), windows) << "a file dialog opened";

  const QImage before = world.screenshot();
  world.click(kSendButton.x(), kSendButton.y());
  // The scrim darkens the page behind the dialog, in the kiosk window itself.
  ASSERT_TRUE(
      waitForScreen([&](const QImage& s) { return luminance(s.pixel(1200, 700)) < 200; }, 5s))
      << "no dialog in the window";
  EXPECT_EQ(world.browserWindows(), windows) << "confirm() opened a window of its own";
  world.key("Return");
  EXPECT_TRUE(waitForScreen(
      [&](const QImage& s) {
        return darkPixels(s, kConfirmAnswer) > darkPixels(before, kConfirmAnswer) + 200;
      },
      5s))
      << "the answer did not reach the page";
  EXPECT_TRUE(world.browserRunning());
}

TEST_F(ExamBrowserE2eTest, TextCopiedOutOfAFrameNeverPastes) {
  ASSERT_NO_FATAL_FAILURE(open({"--token=LAMP7"}));
  ASSERT_TRUE(world.waitForActivity("WEB_LOADED", "/exam/LAMP7/lampiran")) << world.browserLog();
  ASSERT_TRUE(waitForScreen(topBarShown));
  ASSERT_TRUE(world.waitForServerLine("GET /exam/LAMP7/frame -> 200"));
  std::this_thread::sleep_for(500ms);  // the frame's first paint
  const QImage unselected = world.screenshot();
  // A double click selects the word in the frame; the selection shows.
  world.click(kFrameWord.x(), kFrameWord.y());
  world.click(kFrameWord.x(), kFrameWord.y());
  ASSERT_TRUE(waitForScreen(
      [&](const QImage& s) {
        return !changedArea(unselected, s, {40, 240, 600, 80}).isEmpty();
      },
      3s))
      << "the word was not selected";
  world.key("ctrl+c");
  world.click(kNotes.x(), kNotes.y());
  const QImage beforePaste = world.screenshot();
  world.key("ctrl+v");
  std::this_thread::sleep_for(700ms);  // a paste shows within a frame or two
  const QImage afterPaste = world.screenshot();
  EXPECT_LT(std::abs(darkPixels(afterPaste, kNotesArea) - darkPixels(beforePaste, kNotesArea)), 60)
      << "the frame's text was pasted";
  world.type("Budi");  // the field had the focus: typing shows
  EXPECT_TRUE(waitForScreen(
      [&](const QImage& s) {
        return darkPixels(s, kNotesArea) > darkPixels(afterPaste, kNotesArea) + 100;
      },
      5s))
      << "the notes field did not have the focus";
}

TEST_F(ExamBrowserE2eTest, AnotherClientAskingForTheFocusLeavesTheExamInFrontWithTheKeyboard) {
  ASSERT_NO_FATAL_FAILURE(openExam());
  ASSERT_TRUE(waitUntil([&] { return world.focusedWindowPid() == world.browserPid(); }, 10s));
  const QRect otherWindow{80, 120, 320, 80};
  const QImage before = world.screenshot();
  ASSERT_TRUE(world.startOtherClient());
  // The keyboard grab and the guard keep the kiosk window in front with the input focus.
  EXPECT_TRUE(waitUntil([&] { return world.focusedWindowPid() == world.browserPid(); }, 5s))
      << "the focus stays with pid " << world.focusedWindowPid();
  EXPECT_TRUE(waitForScreen(
      [&](const QImage& s) { return changedArea(before, s, otherWindow).isEmpty(); }, 5s))
      << "the other client's window is in front of the exam";
}

// On Linux the package manager updates the program: an offered update is only announced, so
// nothing is downloaded or handed to the host, and the lockdown stays as it was.
TEST_F(ExamBrowserE2eTest, AnOfferedUpdateIsAnnouncedWithoutReleasingTheLockdown) {
  ASSERT_NO_FATAL_FAILURE(open({}, {"--update", "update"}));
  // The silent check runs 3 s after the entry screen shows; the lockdown is on by then. (A
  // probe of the grab is a grab of its own, so none is tried while the host takes its grab.)
  ASSERT_TRUE(world.waitForServerLine("GET /api/check-update", 1, 30s)) << world.browserLog();
  ASSERT_TRUE(waitUntil([&] { return world.focusedWindowPid() == world.browserPid(); }, 10s));
  ASSERT_TRUE(waitUntil([&] { return world.keyboardGrabbedByAnother(); }, 10s))
      << "no keyboard grab before the offer";
  EXPECT_TRUE(waitForScreen(overlayOnEntry, 10s)) << "no update dialog";
  std::this_thread::sleep_for(3s);  // time enough for a download or a hand-off to begin
  EXPECT_EQ(world.serverLines("/dev/setup/"), 0);
  EXPECT_TRUE(world.keyboardGrabbedByAnother()) << "the keyboard grab was released";
  EXPECT_FALSE(QFile::exists(world.machineFile(QStringLiteral("proctor_override.json"))));
  EXPECT_TRUE(world.browserRunning());
  world.click(kUpdateDialogClose.x(), kUpdateDialogClose.y());
  EXPECT_TRUE(waitForScreen([](const QImage& s) { return !overlayOnEntry(s); }, 5s));
  EXPECT_TRUE(world.keyboardGrabbedByAnother());
}

// The Linux host does not report a focus loss as a violation yet; enable once it does.
TEST_F(ExamBrowserE2eTest, ExitDialogRefusesAWrongCodeAndTheRightOneReturnsToTheEntryScreen) {
  ASSERT_NO_FATAL_FAILURE(openExam());
  ASSERT_TRUE(markerExists());
  world.click(kExitButton.x(), kExitButton.y());
  ASSERT_TRUE(world.waitForActivity("PROCTOR_DIALOG", "dibuka"));
  ASSERT_TRUE(waitForScreen(dialogShown));
  EXPECT_GT(pixelsNear(world.screenshot(), kCentre, kRedLight, 20), 2000) << "no exit button";

  world.type("SALAH");
  world.key("Return");
  EXPECT_TRUE(waitForScreen(
      [](const QImage& s) { return pixelsNear(s, kCentre, kWrongCodeRed, 20) > 40; }, 5s))
      << "no wrong-code line";
  EXPECT_FALSE(world.hasActivity("EXAM_EXIT_CONFIRMED"));
  EXPECT_TRUE(markerExists());

  world.key("ctrl+a");
  world.key("BackSpace");
  world.type("KELUAR12");
  world.key("Return");
  ASSERT_TRUE(world.waitForActivity("PROCTOR_EXIT", {}, 15s));
  EXPECT_TRUE(waitUntil([&] { return !markerExists(); }, 10s)) << "the session marker stayed";
  EXPECT_TRUE(waitForScreen([](const QImage& s) { return luminance(s.pixel(400, 24)) > 200; }))
      << "the entry screen did not come back";
  EXPECT_TRUE(world.browserRunning());
}

// One student after another on the same PC: A's draft is not in B's exam.
TEST_F(ExamBrowserE2eTest, TheNextStudentFindsTheFieldEmptyAfterTheExitCodeAndKeluarAplikasi) {
  ASSERT_NO_FATAL_FAILURE(openExam());
  ASSERT_TRUE(waitForScreen(topBarShown));
  world.click(kPageMargin.x(), kPageMargin.y());
  world.key("Tab");
  const QImage empty = world.screenshot();
  world.type("Budi Santoso");
  QRect answer;
  ASSERT_TRUE(waitUntil(
      [&] {
        answer = changedArea(empty, world.screenshot(), kPage);
        return answer.width() > 60;
      },
      5s));
  answer.adjust(-4, -4, 4, 4);
  const int inked = darkPixels(world.screenshot(), answer);
  // The engine writes page storage to disk a few seconds after a change; as it would have
  // in a real sitting, the draft is there before A leaves.
  ASSERT_TRUE(waitUntil([&] { return profileHolds("Budi Santoso"); }, 20s)) << "no draft on disk";

  // Student A leaves with the exit code, the Google box unticked, then quits.
  world.click(kExitButton.x(), kExitButton.y());
  ASSERT_TRUE(world.waitForActivity("PROCTOR_DIALOG", "dibuka"));
  ASSERT_TRUE(waitForScreen(dialogShown));
  world.type("KELUAR12");
  world.key("Return");
  ASSERT_TRUE(world.waitForActivity("PROCTOR_EXIT", "clearGoogle=false", 15s));
  ASSERT_TRUE(waitForScreen([](const QImage& s) { return luminance(s.pixel(400, 24)) > 200; }))
      << "the entry screen did not come back";
  world.click(kAppExitPill.x(), kAppExitPill.y());
  ASSERT_TRUE(waitForScreen(overlayOnEntry)) << "no exit dialog";
  world.click(kAppExitConfirm.x(), kAppExitConfirm.y());
  ASSERT_EQ(world.waitForBrowserExit(20s), std::optional<int>(0));

  // Student B opens the same exam on the same PC.
  const int loads = world.serverLines("GET /exam/ABC12/viewform -> 200");
  ASSERT_TRUE(world.startBrowser({"--token=ABC12"})) << world.error();
  ASSERT_TRUE(world.waitForServerLine("GET /exam/ABC12/viewform -> 200", loads + 1));
  ASSERT_TRUE(waitForScreen(topBarShown));
  // A draft comes back about 600 ms after the load; wait well past it.
  std::this_thread::sleep_for(2500ms);
  EXPECT_LT(darkPixels(world.screenshot(), answer), inked / 4) << "A's answer is in B's field";
}

TEST_F(ExamBrowserE2eTest, ExitLockLocksTheDialogAndTheExitChordWhileTheMasterChordEnds) {
  ASSERT_NO_FATAL_FAILURE(open({"--token=ABC12"}, {"--exit-lock", "on"}, /*withProctor=*/true));
  ASSERT_TRUE(world.waitForActivity("WEB_LOADED", "/exam/ABC12/viewform"));
  ASSERT_TRUE(world.waitForServerLine("proctor GET /exit-lock -> 200"));
  // The lock service writes what it learnt back into the state file.
  const QString state = world.machineFile(QStringLiteral("proctor_state.json"));
  ASSERT_TRUE(waitUntil([&] { return test::readFile(state).contains("\"exit_lock\":true"); }, 15s));

  world.click(kExitButton.x(), kExitButton.y());
  ASSERT_TRUE(world.waitForActivity("PROCTOR_DIALOG", "dibuka"));
  ASSERT_TRUE(waitForScreen(dialogShown));
  // The open view has an amber title icon and a red "Kembali ke Menu" button; the locked
  // one a red lock and a disabled grey button.
  const QImage locked = world.screenshot();
  EXPECT_LT(pixelsNear(locked, kCentre, kAmber, 20), 50) << "the open dialog's title";
  const int red = pixelsNear(locked, kCentre, kRedLight, 20);
  EXPECT_GT(red, 40) << "no lock";
  EXPECT_LT(red, 2000) << "an enabled exit button";

  world.chord({"ctrl", "k", "m"});
  std::this_thread::sleep_for(1500ms);  // time for an exit that must not come
  EXPECT_TRUE(world.browserRunning()) << "the exit chord was not swallowed under the lock";
  EXPECT_FALSE(QFile::exists(world.machineFile(QStringLiteral("proctor_override.json"))));

  world.chord({"ctrl", "alt", "shift", "k", "m"});
  EXPECT_EQ(world.waitForBrowserExit(15s), std::optional<int>(0));
  const QByteArray override =
      test::readFile(world.machineFile(QStringLiteral("proctor_override.json")));
  EXPECT_TRUE(override.contains("\"override_until_ms\":")) << override.toStdString();
  EXPECT_TRUE(override.contains("\"reason\":\"master_hotkey\"")) << override.toStdString();
  EXPECT_FALSE(markerExists());
  // The host's session wipe removes the web profile a few seconds after it has ended.
  ASSERT_TRUE(QDir(world.profileFolder()).exists());
  EXPECT_TRUE(waitUntil([&] { return !QDir(world.profileFolder()).exists(); }, 10s))
      << "the web profile outlived the master exit";
}

// No proctor console in use, so no exit lock: the exit code alone closes the exit chord.
TEST_F(ExamBrowserE2eTest, CodedExamSwallowsTheExitChordAndLogsTheRefusal) {
  ASSERT_NO_FATAL_FAILURE(openExam());
  ASSERT_FALSE(QFile::exists(world.machineFile(QStringLiteral("proctor_state.json"))));
  world.chord({"ctrl", "k", "m"});
  EXPECT_TRUE(
      world.waitForActivity("EXIT_REFUSED", "Ctrl+K+M ditolak: ujian ini memakai kode", 10s))
      << world.browserLog();
  std::this_thread::sleep_for(1500ms);  // time for an exit that must not come
  EXPECT_TRUE(world.browserRunning()) << "the exit chord ended a coded exam";
  EXPECT_FALSE(QFile::exists(world.machineFile(QStringLiteral("proctor_override.json"))));
  EXPECT_TRUE(markerExists());
  int refusals = 0;
  for (const ActivityEntry& e : world.activity()) refusals += e.category == "EXIT_REFUSED";
  EXPECT_EQ(refusals, 1) << "one holding of the chord, one entry";
  EXPECT_TRUE(waitForScreen(topBarShown)) << "the exam is still shown";
}

TEST_F(ExamBrowserE2eTest, UncodedExamEndsOnTheExitChordWithStatusZero) {
  ASSERT_NO_FATAL_FAILURE(open({"--token=IPA7B"}));
  ASSERT_TRUE(world.waitForActivity("WEB_LOADED", "/exam/IPA7B")) << world.browserLog();
  world.chord({"ctrl", "k", "m"});
  EXPECT_EQ(world.waitForBrowserExit(15s), std::optional<int>(0));
  EXPECT_FALSE(world.hasActivity("EXIT_REFUSED"));
  const QByteArray override =
      test::readFile(world.machineFile(QStringLiteral("proctor_override.json")));
  EXPECT_TRUE(override.contains("\"reason\":\"master_hotkey\"")) << override.toStdString();
}

TEST_F(ExamBrowserE2eTest, FiveWrongExitCodesLockTheTriesOutUntilTheCountdownEnds) {
  ASSERT_NO_FATAL_FAILURE(openExam());
  world.click(kExitButton.x(), kExitButton.y());
  ASSERT_TRUE(world.waitForActivity("PROCTOR_DIALOG", "dibuka"));
  ASSERT_TRUE(waitForScreen(dialogShown));
  // The lines under the code field; the red button's edges would count as a red line.
  const QRect underField{444, 392, 392, 50};
  auto wrongLine = [&](const QImage& s) {
    return pixelsNear(s, underField, kWrongCodeRed, 20) > 40;
  };
  auto countdown = [&](const QImage& s) { return pixelsNear(s, underField, kCountdown, 12) > 100; };
  EXPECT_FALSE(countdown(world.screenshot()));
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    world.key("ctrl+a");
    world.type("SALAH");  // typing hides the line of the last try
    ASSERT_TRUE(waitForScreen([&](const QImage& s) { return !wrongLine(s); }, 5s));
    world.key("Return");
    if (i < 4) ASSERT_TRUE(waitForScreen(wrongLine, 5s)) << "no wrong-code line";
  }
  ASSERT_TRUE(world.waitForActivity("EXIT_CODE_LOCKOUT", "30 detik", 10s));
  EXPECT_TRUE(waitForScreen(countdown, 5s)) << "no countdown";

  // The field takes nothing while the wait runs, not even the right code.
  world.key("ctrl+a");
  world.type("KELUAR12");
  world.key("Return");
  std::this_thread::sleep_for(2s);  // time for an exit that must not come
  EXPECT_FALSE(world.hasActivity("EXAM_EXIT_CONFIRMED"));

  // After 30 s the countdown goes and the right code leaves the exam. The code is entered
  // once the field shows it has it (typing hides the line of the last try): a key sent in the
  // moment the field comes back can miss it on a busy machine, and a proctor types again.
  ASSERT_TRUE(waitForScreen([&](const QImage& s) { return !countdown(s); }, 40s));
  bool typed = false;
  for (int attempt = 0; attempt < 2 && !typed; ++attempt) {
    world.key("ctrl+a");
    world.type("KELUAR12");
    typed = waitForScreen([&](const QImage& s) { return !wrongLine(s); }, 5s);
    if (!typed)
      std::fprintf(stderr, "the code typed after the countdown did not reach the field\n");
  }
  ASSERT_TRUE(typed) << "the field takes no typing after the countdown";
  world.key("Return");
  EXPECT_TRUE(world.waitForActivity("PROCTOR_EXIT", {}, 15s));
  int lockouts = 0;
  for (const ActivityEntry& e : world.activity()) lockouts += e.category == "EXIT_CODE_LOCKOUT";
  EXPECT_EQ(lockouts, 1);
}

// The proctor's lock on an uncoded exam, so the lock alone decides the exit chord. The dev
// server is both the exam server and the console: stopping it cuts the PC off; starting it
// without its console leaves the PC online with the console gone.
TEST_F(ExamBrowserE2eTest, ExitLockHoldsWhileThePcIsCutOffAndFailsOpenOnlyWhileTheServerAnswers) {
  ASSERT_NO_FATAL_FAILURE(open({"--token=IPA7B"}, {"--exit-lock", "on"}, /*withProctor=*/true));
  ASSERT_TRUE(world.waitForActivity("WEB_LOADED", "/exam/IPA7B"));
  const QString state = world.machineFile(QStringLiteral("proctor_state.json"));
  ASSERT_TRUE(waitUntil([&] { return test::readFile(state).contains("\"exit_lock\":true"); }, 15s));
  auto refusals = [&] {
    int n = 0;
    for (const ActivityEntry& e : world.activity())
      n += e.category == "EXIT_REFUSED" && e.message.find("Exit-Lock") != std::string::npos;
    return n;
  };

  // Both gone: after 60 s without the console the lock still holds, said once.
  world.stopServer();
  ASSERT_TRUE(world.waitForActivity("EXIT_LOCK_HELD", {}, 90s));
  world.chord({"ctrl", "k", "m"});
  EXPECT_TRUE(waitUntil([&] { return refusals() == 1; }, 10s));
  EXPECT_TRUE(world.browserRunning());

  // Both back, the console still locking: its answer counts, the chord stays refused.
  const int polls = world.serverLines("proctor GET /exit-lock -> 200");
  ASSERT_TRUE(world.restartServer({"--exit-lock", "on"}, /*withProctor=*/true)) << world.error();
  ASSERT_TRUE(world.waitForServerLine("proctor GET /exit-lock -> 200", polls + 1, 20s));
  world.chord({"ctrl", "k", "m"});
  EXPECT_TRUE(waitUntil([&] { return refusals() == 2; }, 10s));
  EXPECT_TRUE(world.browserRunning());

  // Console gone, exam server up: released 60 s after the last contact; the chord then ends.
  ASSERT_TRUE(world.restartServer({}, /*withProctor=*/false)) << world.error();
  ASSERT_TRUE(world.waitForActivity("EXIT_LOCK_RELEASED", {}, 90s));
  world.chord({"ctrl", "k", "m"});
  EXPECT_EQ(world.waitForBrowserExit(15s), std::optional<int>(0));
  int held = 0;
  for (const ActivityEntry& e : world.activity()) held += e.category == "EXIT_LOCK_HELD";
  EXPECT_EQ(held, 1);
}

TEST_F(ExamBrowserE2eTest, OverloadedServerQueuesTheStudentThenOpensTheExamOnceItRecovers) {
  // Four 503s use up the resolver's own retries; the queue dialog's retry then gets through.
  ASSERT_NO_FATAL_FAILURE(open({"--token=ABC12"}, {"--fail", "503:4"}));
  ASSERT_TRUE(world.waitForServerLine("POST /api/resolve-exam -> 503", 4, 60s));
  ASSERT_TRUE(waitForScreen(queueDialogShown));
  const QImage first = world.screenshot();
  EXPECT_TRUE(
      waitUntil([&] { return !changedArea(first, world.screenshot(), kCentre).isEmpty(); }, 3s))
      << "the queue dialog does not count down";
  EXPECT_EQ(world.serverLines("POST /api/resolve-exam -> 200"), 0);
  const std::string errors = world.errorLog();
  EXPECT_NE(errors.find("SERVER_OVERLOAD"), std::string::npos) << errors;
  EXPECT_NE(errors.find("503"), std::string::npos) << errors;

  ASSERT_TRUE(world.waitForServerLine("POST /api/resolve-exam -> 200 code=ABC12", 1, 20s));
  EXPECT_TRUE(world.waitForActivity("WEB_LOADED", "/exam/ABC12/viewform"));
  EXPECT_TRUE(waitForScreen(topBarShown));
}

TEST_F(ExamBrowserE2eTest, ServerThatRequiresTheRequestHashServesTheExamToTheBrowserOnly) {
  ASSERT_NO_FATAL_FAILURE(open({"--token=ABC12"}, {"--require-request-hash"}));
  ASSERT_TRUE(world.waitForActivity("WEB_LOADED", "/exam/ABC12/viewform")) << world.browserLog();
  EXPECT_GE(world.serverLines("GET /exam/ABC12/viewform -> 200"), 1);
  EXPECT_GE(world.serverLines("GET /exam/ABC12/frame -> 200"), 1);  // the form's own iframe
  EXPECT_EQ(world.serverLines("code=request-hash"), 0);
  EXPECT_TRUE(waitForScreen(topBarShown));

  // Anything else asking for the page gets the plain refusal.
  httplib::Client other("127.0.0.1", world.serverPort());
  const auto plain = other.Get("/exam/ABC12/viewform");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 403);
  EXPECT_NE(plain->body.find("Talvexor Exam Browser"), std::string::npos);
  const auto forged =
      other.Get("/exam/ABC12/viewform", {{"X-Talvexor-Request-Hash", std::string(64, 'a')}});
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->status, 403);
}

TEST_F(ExamBrowserE2eTest, ProhibitedProgramKeepsTheExamClosedAndAppearingMidExamSoundsTheAlarm) {
  ASSERT_TRUE(world.startNamedProgram("anydesk")) << world.error();
  ASSERT_NO_FATAL_FAILURE(open({"--token=ABC12"}));
  ASSERT_TRUE(waitForScreen(warningShown)) << "no dialog naming the program";
  EXPECT_EQ(world.serverLines("/api/resolve-exam"), 0);

  // Closed, then "Periksa lagi": the start goes on.
  world.stopProgram("anydesk");
  const std::optional<QPoint> checkAgain = redButton(world.screenshot());
  ASSERT_TRUE(checkAgain);
  world.click(checkAgain->x(), checkAgain->y());
  ASSERT_TRUE(world.waitForServerLine("POST /api/resolve-exam -> 200 code=ABC12"));
  ASSERT_TRUE(world.waitForActivity("WEB_LOADED", "/exam/ABC12/viewform"));

  // Started again during the exam: a violation, and the alarm covers the exam.
  ASSERT_TRUE(world.startNamedProgram("anydesk")) << world.error();
  ASSERT_TRUE(waitUntil(
      [&] { return world.errorLog().find("PROHIBITED_PROGRAM") != std::string::npos; }, 15s))
      << world.errorLog();
  EXPECT_NE(world.errorLog().find("AnyDesk"), std::string::npos);
  EXPECT_TRUE(waitForScreen([](const QImage& s) { return !topBarShown(s); }, 5s))
      << "no alarm over the exam";
}

TEST_F(ExamBrowserE2eTest, SshConnectionRefusesTheExam) {
  ASSERT_TRUE(world.startDesktop()) << world.error();
  ASSERT_TRUE(world.startServer()) << world.error();
  ASSERT_TRUE(
      world.startBrowser({"--token=ABC12"}, {{"SSH_CONNECTION", "10.0.0.9 50000 10.0.0.2 22"}}))
      << world.error();
  ASSERT_TRUE(waitForScreen(warningShown)) << "no remote-session warning";
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(world.serverLines("/api/resolve-exam"), 0);
  EXPECT_FALSE(markerExists());
}

// --- the window beyond the focus: the desktop, close requests, windows above it -------------

class KioskWindowE2eTest : public ExamBrowserE2eTest {
 protected:
  void openExamAndFindTheKiosk() {
    ASSERT_NO_FATAL_FAILURE(openExam());
    ASSERT_TRUE(waitUntil([&] { return (kiosk = world.kioskWindow()) != 0; }, 10s));
    other = std::make_unique<host::test::OtherClient>(world.display().c_str());
    ASSERT_TRUE(other->connected());
  }

  unsigned long kiosk = 0;
  std::unique_ptr<host::test::OtherClient> other;
};

TEST_F(KioskWindowE2eTest, AltWheelOverTheExamKeepsItOnTheDesktopAndAnotherClientsGrabFails) {
  ASSERT_NO_FATAL_FAILURE(openExamAndFindTheKiosk());
  const long desktop = other->currentDesktop();
  ASSERT_GE(desktop, 0) << "openbox keeps desktops";
  // openbox's own binding: Alt + wheel over a window goes to the next desktop.
  world.xdotool({"mousemove", "640", "400", "keydown", "alt", "click", "5", "sleep", "0.2", "click",
                 "5", "keyup", "alt"});
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(other->currentDesktop(), desktop);
  EXPECT_TRUE(other->viewable(kiosk));
  EXPECT_FALSE(other->canGrabKeyboard());
  EXPECT_FALSE(other->canGrabPointer());
  EXPECT_TRUE(world.browserRunning());
  // The page still gets the wheel: without Alt it scrolls the form.
  const QImage top = world.screenshot();
  world.xdotool({"mousemove", "640", "400", "click", "5", "click", "5", "click", "5"});
  EXPECT_TRUE(
      waitUntil([&] { return changedArea(top, world.screenshot(), kPage).height() > 200; }, 5s))
      << "the wheel did not scroll the page";
  world.xdotool({"click", "4", "click", "4", "click", "4", "click", "4"});
  // The page still gets its clicks: the exam's field takes typing after a click beside it.
  world.click(kPageMargin.x(), kPageMargin.y());
  world.key("Tab");
  const QImage empty = world.screenshot();
  world.type("Budi");
  EXPECT_TRUE(
      waitUntil([&] { return changedArea(empty, world.screenshot(), kPage).width() > 20; }, 5s))
      << "typing after a click did not reach the page";
}

TEST_F(KioskWindowE2eTest, ACloseRequestFromAnotherClientLeavesTheExamRunning) {
  ASSERT_NO_FATAL_FAILURE(openExamAndFindTheKiosk());
  // What wmctrl -c does: the window manager is asked, and sends WM_DELETE_WINDOW.
  host::test::sendNetCloseWindow(kiosk, world.display().c_str());
  EXPECT_TRUE(world.waitForActivity("SECURITY_EVENT", "CLOSE_REFUSED", 10s));
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(world.browserRunning());
  EXPECT_TRUE(other->viewable(kiosk));
  EXPECT_TRUE(markerExists());
}

TEST_F(KioskWindowE2eTest, AnOverrideRedirectWindowAboveTheExamIsLoweredWithinAGuardTick) {
  ASSERT_NO_FATAL_FAILURE(openExamAndFindTheKiosk());
  const auto shown = std::chrono::steady_clock::now();
  const unsigned long overlay = other->showOverlay();
  while (!other->stackedBelow(overlay, kiosk) && std::chrono::steady_clock::now() - shown < 5s)
    std::this_thread::sleep_for(5ms);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - shown);
  RecordProperty("lowered_after_ms", int(took.count()));
  EXPECT_TRUE(other->stackedBelow(overlay, kiosk));
  // One guard tick is 200 ms; the bound leaves room for a machine busy with the page.
  EXPECT_LT(took, 1s);
  EXPECT_TRUE(world.waitForActivity("SECURITY_EVENT", "WINDOW_ABOVE_LOWERED", 10s));
  other->raise(overlay);
  EXPECT_TRUE(waitUntil([&] { return other->stackedBelow(overlay, kiosk); }, 5s));
  std::this_thread::sleep_for(500ms);
  int entries = 0;
  for (const ActivityEntry& e : world.activity())
    entries += e.message.find("WINDOW_ABOVE_LOWERED") != std::string::npos;
  EXPECT_EQ(entries, 1) << "one entry for one window";
}

}  // namespace
}  // namespace orv::e2e
