// The players' sound reaching a real sound server: a PulseAudio daemon of the test's own with
// a null sink, whose monitor is recorded while a sound plays. Without a device Qt Multimedia
// reports success and plays nothing, so only this shows that the sound comes out.
#include <gtest/gtest.h>

#include <qcorotask.h>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "app/audio/qt_audio_player.h"
#include "app/core/platform/audio_module.h"
#include "app/core/services/audio_service.h"
#include "tests/support/event_wait.h"

namespace orv {
namespace {

class SoundServer {
 public:
  // Started once per test program, before Qt Multimedia first looks for a server.
  static SoundServer& instance() {
    static SoundServer server;
    return server;
  }
  bool running() const { return daemon_.state() == QProcess::Running && !socket_.isEmpty(); }
  QString error() const { return error_; }

  // What the null sink received, at 8 kHz, while `during` ran and `settleMs` after it. The
  // sink delays a stream's first sound by up to two seconds; leave time for that.
  template <typename Run>
  std::vector<qint16> recordDuring(Run&& during, int settleMs) {
    QProcess recorder;
    recorder.start(QStringLiteral("parecord"),
                   {QStringLiteral("--server=unix:") + socket_,
                    QStringLiteral("--device=sink.monitor"), QStringLiteral("--raw"),
                    // small reads: what is still buffered when it is stopped is lost
                    QStringLiteral("--latency-msec=30"), QStringLiteral("--format=s16le"),
                    QStringLiteral("--rate=8000"), QStringLiteral("--channels=1")});
    if (!recorder.waitForStarted(5000)) return {};
    test::spinFor(300);  // the recording stream is connected
    during();
    test::spinFor(settleMs);
    recorder.terminate();
    recorder.waitForFinished(5000);
    const QByteArray raw = recorder.readAllStandardOutput();
    std::vector<qint16> samples(size_t(raw.size()) / sizeof(qint16));
    std::memcpy(samples.data(), raw.constData(), samples.size() * sizeof(qint16));
    return samples;
  }

 private:
  SoundServer() {
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("parecord")).isEmpty()) {
      error_ = QStringLiteral("pulseaudio and parecord are needed (scripts/setup installs them)");
      return;
    }
    const QString socket = dir_.filePath(QStringLiteral("native"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
    env.insert(QStringLiteral("HOME"), dir_.path());
    // Off the session bus, where a second daemon would find the name of the first one taken
    // (the test programs run side by side).
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    daemon_.setProcessEnvironment(env);
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start(
        QStringLiteral("pulseaudio"),
        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
         QStringLiteral("--exit-idle-time=10"), QStringLiteral("--use-pid-file=no"),
         QStringLiteral("--load=module-null-sink sink_name=sink"),
         QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket});
    if (!test::spinUntil([&] { return QFile::exists(socket); }, 10000)) {
      error_ = QStringLiteral("the sound server did not start");
      return;
    }
    socket_ = socket;
    qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
  }
  ~SoundServer() {
    daemon_.kill();
    daemon_.waitForFinished(3000);
  }

  QTemporaryDir dir_;
  QProcess daemon_;
  QString socket_;
  QString error_;
};

constexpr int kLoud = 1000;
constexpr int kSilent = 100;

int loudest(const std::vector<qint16>& samples) {
  int top = 0;
  for (qint16 x : samples) top = std::max(top, std::abs(int(x)));
  return top;
}

bool isLoud(qint16 x) { return std::abs(int(x)) > kLoud; }

// Seconds from the first loud sample to the last.
double loudSpan(const std::vector<qint16>& samples) {
  const auto first = std::find_if(samples.begin(), samples.end(), isLoud);
  const auto last = std::find_if(samples.rbegin(), samples.rend(), isLoud);
  if (first == samples.end()) return 0;
  return double(std::distance(first, last.base())) / 8000.0;
}

// Seconds of quiet at the end of the recording.
double quietTail(const std::vector<qint16>& samples) {
  const auto last = std::find_if(samples.rbegin(), samples.rend(), isLoud);
  return double(std::distance(samples.rbegin(), last)) / 8000.0;
}

struct Sound {
  const char* asset;
  double volume;
  bool heard;
  bool throughLibrary = false;  // a player of the built data/audio.so, as the module makes
};

class AudioOutputTest : public ::testing::TestWithParam<Sound> {
 protected:
  void SetUp() override {
    if (!SoundServer::instance().running()) FAIL() << SoundServer::instance().error().toStdString();
  }
};

// The siren's MP3 goes through the media player, the waves are played as sound effects; the
// volume reaches either way, also when it was set before the library was loaded.
TEST_P(AudioOutputTest, SoundReachesTheServerAtItsVolume) {
  const QString id = QStringLiteral("test_player");
  std::unique_ptr<AudioPlayer> player =
      GetParam().throughLibrary ? moduleAudioPlayers(QStringLiteral(ORV_AUDIO_LIBRARY_PATH))(id)
                                : std::make_unique<QtAudioPlayer>(id);
  player->setVolume(GetParam().volume);
  bool played = false;
  const std::vector<qint16> heard = SoundServer::instance().recordDuring(
      [&] { played = QCoro::waitFor(player->play(QString::fromLatin1(GetParam().asset))); }, 2500);
  QCoro::waitFor(player->stop());
  EXPECT_TRUE(played);
  ASSERT_FALSE(heard.empty()) << "nothing recorded";
  if (GetParam().heard)
    EXPECT_GT(loudest(heard), kLoud) << "nothing came out";
  else
    EXPECT_LT(loudest(heard), kSilent) << "heard at volume 0";
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, AudioOutputTest,
    ::testing::Values(Sound{AudioService::kAlertAsset, 1.0, true},
                      Sound{AudioService::kSirenFallbackAsset, 1.0, true},
                      Sound{AudioService::kEntryAsset, 0.75, true},
                      Sound{AudioService::kAlertAsset, 0.0, false},
                      Sound{AudioService::kEntryAsset, 0.0, false},
                      Sound{AudioService::kAlertAsset, 1.0, true, true},
                      Sound{AudioService::kEntryAsset, 0.0, false, true}),
    [](const auto& info) {
      std::string name =
          QFileInfo(QString::fromLatin1(info.param.asset)).completeBaseName().toStdString();
      return name + (info.param.heard ? "_heard" : "_silent_at_volume_0") +
             (info.param.throughLibrary ? "_through_the_library" : "");
    });

// A looping wave (the siren's fallback) goes on past its end until stopped, then ends.
TEST_F(AudioOutputTest, LoopingWaveRepeatsUntilStopped) {
  QtAudioPlayer player(QStringLiteral("test_player"));
  player.setReleaseMode(AudioPlayer::ReleaseMode::Loop);
  const std::vector<qint16> heard = SoundServer::instance().recordDuring(
      [&] {
        // the chime lasts 0.88 s
        ASSERT_TRUE(QCoro::waitFor(player.play(QString::fromLatin1(AudioService::kEntryAsset))));
        test::spinFor(5000);
        QCoro::waitFor(player.stop());
      },
      2500);
  // What the sink held back when the stop came is dropped, so the span is shorter than the
  // time played.
  EXPECT_GT(loudSpan(heard), 2.0) << "the loop ended by itself";
  EXPECT_GT(quietTail(heard), 1.5) << "it played on after the stop";
}

}  // namespace
}  // namespace orv
