#include "app/core/services/audio_service.h"

#include <gtest/gtest.h>

#include <qcorotask.h>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <set>
#include <string>
#include <vector>

#include "app/audio/qt_audio_player.h"
#include "tests/support/fake_clock.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

// Records what the service does with each player; assets in `missing` fail to play.
struct PlayerLog {
  std::vector<std::string> events;
  std::set<QString> missing;
  // When set, every play waits this long on the clock before it reports.
  test::FakeClock* clock = nullptr;
  std::chrono::milliseconds playDelay{0};
  std::vector<std::string> of(const std::string& id) const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.rfind(id + " ", 0) == 0) out.push_back(e.substr(id.size() + 1));
    return out;
  }
};

class RecordingPlayer final : public AudioPlayer {
 public:
  RecordingPlayer(QString id, PlayerLog& log) : id_(std::move(id)), log_(log) {}
  QString playerId() const override { return id_; }
  void setPlayerMode(PlayerMode m) override {
    note(m == PlayerMode::LowLatency ? "mode low-latency" : "mode media");
  }
  void setReleaseMode(ReleaseMode m) override {
    note(m == ReleaseMode::Loop ? "loop" : "release-stop");
  }
  void setVolume(double v) override { note("volume " + std::to_string(int(v * 100))); }
  QCoro::Task<bool> play(QString asset) override {
    const bool ok = !log_.missing.count(asset);
    note((ok ? "play " : "cannot play ") + asset.toStdString());
    if (log_.clock && log_.playDelay.count() > 0) co_await log_.clock->sleep(log_.playDelay);
    co_return ok;
  }
  QCoro::Task<> stop() override {
    note("stop");
    co_return;
  }

 private:
  void note(const std::string& what) { log_.events.push_back(id_.toStdString() + " " + what); }
  QString id_;
  PlayerLog& log_;
};

const std::string kSiren = AudioService::kSirenPlayerId;
const std::string kSfx = AudioService::kEffectsPlayerId;

class AudioServiceTest : public ::testing::Test {
 protected:
  AudioServiceTest()
      : audio_(clock_,
               [this](const QString& id) {
                 ++created_;
                 return std::make_unique<RecordingPlayer>(id, log_);
               },
               {[this]() -> QCoro::Task<> {
                  ++volumeForced_;
                  if (forceDelay_.count() > 0) co_await clock_.sleep(forceDelay_);
                },
                [this](const QString& kind) { beeps_.push_back(kind); }}) {}

  void run(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

  test::FakeClock clock_;
  PlayerLog log_;
  int volumeForced_ = 0;
  std::chrono::milliseconds forceDelay_{0};  // how long the host takes to force the volume
  int created_ = 0;
  QStringList beeps_;
  AudioService audio_;
};

TEST_F(AudioServiceTest, PlayersWaitForTheWarmUpThenTheEffectsPlayerIsSetUpOnce) {
  EXPECT_EQ(created_, 0);
  audio_.warmUp();
  audio_.warmUp();
  EXPECT_EQ(created_, 2);
  EXPECT_EQ(log_.of(kSfx),
            (std::vector<std::string>{"mode low-latency", "release-stop", "volume 100"}));
  EXPECT_TRUE(log_.of(kSiren).empty());
}

TEST_F(AudioServiceTest, SirenLoopsAtFullVolumeWhileTheVolumeIsForcedAndStopsAfterFiveSeconds) {
  run(audio_.triggerLoudAlarm("Peringatan! Percobaan keluar paksa!"));
  EXPECT_TRUE(audio_.isSirenSounding());
  EXPECT_EQ(volumeForced_, 1);
  EXPECT_EQ(beeps_, QStringList{"Peringatan! Percobaan keluar paksa!"});
  EXPECT_EQ(log_.of(kSiren),
            (std::vector<std::string>{"loop", "volume 100", "play audio/alert.mp3"}));

  clock_.advance(1000ms);
  EXPECT_EQ(volumeForced_, 1 + 5) << "forced every 200 ms";
  clock_.advance(3999ms);
  EXPECT_TRUE(audio_.isSirenSounding());
  clock_.advance(1ms);
  EXPECT_FALSE(audio_.isSirenSounding());
  EXPECT_EQ(log_.of(kSiren).back(), "stop");

  const int forcedAtStop = volumeForced_;
  clock_.advance(3000ms);
  EXPECT_EQ(volumeForced_, forcedAtStop) << "volume forced after the siren stopped";
}

TEST_F(AudioServiceTest, SecondAlarmDuringTheSirenNeitherRestartsNorLengthensIt) {
  run(audio_.triggerLoudAlarm("a"));
  clock_.advance(1000ms);
  run(audio_.triggerLoudAlarm("b"));
  EXPECT_EQ(beeps_, QStringList{"a"});
  clock_.advance(4000ms);
  EXPECT_FALSE(audio_.isSirenSounding()) << "still sounding 5 s after the first call";
  const auto siren = log_.of(kSiren);
  EXPECT_EQ(std::count(siren.begin(), siren.end(), "play audio/alert.mp3"), 1);
  EXPECT_EQ(std::count(siren.begin(), siren.end(), "stop"), 1);
}

TEST_F(AudioServiceTest, StopAlarmWhileSilentDoesNothingAndAnEarlierAutoStopIsForgotten) {
  run(audio_.stopAlarm());
  EXPECT_TRUE(log_.of(kSiren).empty());

  run(audio_.triggerLoudAlarm(""));
  EXPECT_TRUE(beeps_.isEmpty()) << "no beep request without a text";
  clock_.advance(1000ms);
  run(audio_.stopAlarm());
  clock_.advance(2000ms);
  run(audio_.triggerLoudAlarm("again"));  // at 3 s
  clock_.advance(2500ms);                 // past the first siren's 5 s
  EXPECT_TRUE(audio_.isSirenSounding()) << "the first siren's auto-stop ended the second";
  clock_.advance(2500ms);  // 5 s after the second start
  EXPECT_FALSE(audio_.isSirenSounding());
}

TEST_F(AudioServiceTest, StopWhileTheSirenIsStartingWinsAndNothingKeepsRunning) {
  struct Case {
    const char* name;
    std::chrono::milliseconds forceDelay, playDelay;
  };
  const Case cases[] = {
      {"stop while the host forces the volume", 50ms, 0ms},
      {"stop while the sound starts playing", 0ms, 50ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.events.clear();
    forceDelay_ = c.forceDelay;
    log_.clock = &clock_;
    log_.playDelay = c.playDelay;
    QCoro::Task<> starting = audio_.triggerLoudAlarm("a");
    run(audio_.stopAlarm());
    clock_.advance(50ms);
    EXPECT_TRUE(starting.isReady());
    EXPECT_FALSE(audio_.isSirenSounding());
    const auto siren = log_.of(kSiren);
    const auto lastPlay = std::find(siren.rbegin(), siren.rend(), "play audio/alert.mp3");
    const auto lastStop = std::find(siren.rbegin(), siren.rend(), "stop");
    EXPECT_TRUE(lastPlay == siren.rend() || lastStop < lastPlay) << "siren plays on after stop";
    const int forced = volumeForced_;
    clock_.advance(6000ms);
    EXPECT_EQ(volumeForced_, forced) << "the volume loop outlived the stop";
    EXPECT_EQ(clock_.sleeperCount(), 0u);
  }
}

TEST_F(AudioServiceTest, MissingAlertFallsBackForTheSirenButNotForTheProctorBeep) {
  log_.missing = {AudioService::kAlertAsset};
  run(audio_.triggerLoudAlarm("x"));
  EXPECT_EQ(log_.of(kSiren),
            (std::vector<std::string>{"loop", "volume 100", "cannot play audio/alert.mp3",
                                      "play audio/siren_alarm.wav"}));
  clock_.advance(5000ms);
  EXPECT_FALSE(audio_.isSirenSounding());

  log_.events.clear();
  run(audio_.playProctorMasterBeep());
  EXPECT_EQ(log_.of(kSfx),
            (std::vector<std::string>{"stop", "volume 100", "cannot play audio/alert.mp3"}));
}

TEST_F(AudioServiceTest, NeitherSirenSoundPlayableLeavesTheSirenSetUntilStopAlarm) {
  log_.missing = {AudioService::kAlertAsset, AudioService::kSirenFallbackAsset};
  run(audio_.triggerLoudAlarm("x"));
  clock_.advance(6000ms);
  EXPECT_EQ(volumeForced_, 1) << "no volume forcing without a siren";
  EXPECT_TRUE(audio_.isSirenSounding());
  run(audio_.stopAlarm());
  EXPECT_FALSE(audio_.isSirenSounding());
}

TEST_F(AudioServiceTest, ProctorBeepDuringTheSirenPlaysOverItOnTheEffectsPlayer) {
  run(audio_.triggerLoudAlarm("x"));
  log_.events.clear();
  const int forced = volumeForced_;
  run(audio_.playProctorMasterBeep());
  EXPECT_EQ(volumeForced_, forced + 1);
  EXPECT_EQ(beeps_.back(), "single");
  EXPECT_EQ(log_.of(kSfx),
            (std::vector<std::string>{"stop", "volume 100", "play audio/alert.mp3"}));
  EXPECT_TRUE(log_.of(kSiren).empty()) << "the siren was touched";
  EXPECT_TRUE(audio_.isSirenSounding());
}

TEST_F(AudioServiceTest, EntryChimeAtThreeQuartersWithoutForcingTheVolume) {
  // Before the warm-up: the chime waits for the exam page's head start, then makes the
  // players and sets the effects player up first.
  QCoro::Task<> chime = audio_.playPleasantEntry();
  EXPECT_EQ(beeps_, QStringList{"scan"});
  EXPECT_TRUE(log_.of(kSfx).empty()) << "the players came before the page";
  clock_.advance(300ms);
  run(std::move(chime));
  EXPECT_EQ(volumeForced_, 0);
  EXPECT_EQ(log_.of(kSfx),
            (std::vector<std::string>{"mode low-latency", "release-stop", "volume 100", "stop",
                                      "volume 75", "play audio/pleasant_entry.wav"}));
}

TEST_F(AudioServiceTest, EntryChimeWaitsForThePagesHeadStartWithWarmPlayersToo) {
  audio_.warmUp();
  const size_t warm = log_.of(kSfx).size();
  QCoro::Task<> chime = audio_.playPleasantEntry();
  EXPECT_EQ(beeps_, QStringList{"scan"}) << "the host's beep does not wait";
  clock_.advance(299ms);
  EXPECT_EQ(log_.of(kSfx).size(), warm) << "the effects player was touched before the page";
  clock_.advance(1ms);
  run(std::move(chime));
  EXPECT_EQ(log_.of(kSfx).back(), "play audio/pleasant_entry.wav");
}

// The real Qt Multimedia player on the module's embedded sounds: the waves play as sound
// effects without starting the media back end, the MP3 needs it.
struct EmbeddedSound {
  const char* asset;
  bool needsMediaPlayer;
};

class QtAudioPlayerTest : public ::testing::TestWithParam<EmbeddedSound> {};

TEST_P(QtAudioPlayerTest, PlaysEmbeddedAsset) {
  QtAudioPlayer player(QStringLiteral("test_player"));
  player.setVolume(0.0);
  player.setReleaseMode(AudioPlayer::ReleaseMode::Loop);
  EXPECT_TRUE(QCoro::waitFor(player.play(QString::fromLatin1(GetParam().asset))));
  EXPECT_EQ(player.hasMediaPlayer(), GetParam().needsMediaPlayer);
  // Played again, as the effects player does with the chime and the beep.
  EXPECT_TRUE(QCoro::waitFor(player.play(QString::fromLatin1(GetParam().asset))));
  QCoro::waitFor(player.stop());
}

INSTANTIATE_TEST_SUITE_P(Assets, QtAudioPlayerTest,
                         ::testing::Values(EmbeddedSound{AudioService::kAlertAsset, true},
                                           EmbeddedSound{AudioService::kSirenFallbackAsset, false},
                                           EmbeddedSound{AudioService::kEntryAsset, false}),
                         [](const auto& info) {
                           // "audio/alert.mp3" -> "alert_mp3"
                           return QFileInfo(QString::fromLatin1(info.param.asset))
                               .fileName()
                               .replace(QLatin1Char('.'), QLatin1Char('_'))
                               .toStdString();
                         });

// The siren's fallback depends on a broken or absent file being reported as such, whichever
// way the sound is played; a good sound after a broken one still plays.
TEST(QtAudioPlayer, ReportsMissingAndUndecodableSounds) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  ASSERT_TRUE(QDir(root.path()).mkpath("audio"));
  for (const char* name : {"audio/alert.mp3", "audio/siren_alarm.wav"}) {
    QFile broken(root.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(4096, '\x5a'));
  }
  ASSERT_TRUE(QFile::copy(QStringLiteral(":/assets/audio/pleasant_entry.wav"),
                          root.filePath(QStringLiteral("audio/good.wav"))));

  QtAudioPlayer player(QStringLiteral("test_player"), root.path());
  player.setVolume(0.0);
  EXPECT_FALSE(QCoro::waitFor(player.play(QStringLiteral("audio/alert.mp3"))));
  EXPECT_FALSE(QCoro::waitFor(player.play(QStringLiteral("audio/siren_alarm.wav"))));
  EXPECT_FALSE(QCoro::waitFor(player.play(QStringLiteral("audio/none.wav"))));
  EXPECT_TRUE(QCoro::waitFor(player.play(QStringLiteral("audio/good.wav"))));
}

// Where Qt's audio output has no device, a wave goes through the media player only when ALSA
// has a sound card to play it on.
TEST(QtAudioPlayer, ReadsWhetherAlsaHasASoundCard) {
  struct Case {
    const char* cards;
    bool listed;
  };
  for (const Case& c : {
           Case{" 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
                "                      HDA Intel PCH at 0xf7f10000 irq 32\n",
                true},
           Case{" 0 [NVidia         ]: HDA-Intel - HDA NVidia\n"
                "                      HDA NVidia at 0xf7080000 irq 17\n"
                " 1 [Generic        ]: HDA-Intel - HD-Audio Generic\n",
                true},
           Case{"--- no soundcards ---\n", false},
           Case{"", false},
       })
    EXPECT_EQ(listsSoundCard(QByteArray(c.cards)), c.listed) << c.cards;
}

// A stop while the media back end is still being set up wins over the sound asked for before.
TEST(QtAudioPlayer, StopDuringTheBackEndsSetUpEndsThePlay) {
  QtAudioPlayer player(QStringLiteral("test_player"));
  player.setVolume(0.0);
  QCoro::Task<bool> playing = player.play(QString::fromLatin1(AudioService::kAlertAsset));
  QCoro::waitFor(player.stop());
  EXPECT_FALSE(QCoro::waitFor(std::move(playing)));
}

}  // namespace
}  // namespace orv
