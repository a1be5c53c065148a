// One audio player for the sounds of the asset bundle, behind a seam so the audio service can
// be tested without a sound device (where Qt Multimedia fails silently anyway).
#pragma once

#include <qcorotask.h>
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QString>
#include <functional>
#include <memory>

namespace orv {

class AudioPlayer {
 public:
  enum class ReleaseMode { Stop, Loop };  // Stop: ends with the sound; Loop: repeats until stopped
  enum class PlayerMode { MediaPlayer, LowLatency };

  virtual ~AudioPlayer() = default;
  virtual QString playerId() const = 0;
  virtual void setPlayerMode(PlayerMode mode) = 0;
  virtual void setReleaseMode(ReleaseMode mode) = 0;
  virtual void setVolume(double volume) = 0;  // 0.0 to 1.0
  // Plays an asset of the bundle, e.g. "audio/alert.mp3". Completes once the sound is loaded
  // and playing: false when the asset is missing or cannot be decoded.
  virtual QCoro::Task<bool> play(QString asset) = 0;
  virtual QCoro::Task<> stop() = 0;
};

using AudioPlayerFactory = std::function<std::unique_ptr<AudioPlayer>(const QString& playerId)>;

// Whether the text of /proc/asound/cards names a sound card.
bool listsSoundCard(const QByteArray& procAsoundCards);

// Qt Multimedia. A wave sound is played as a sound effect, straight to the audio device
// (through the media player where only that reaches one: ALSA without a sound server); any
// other sound (the siren's MP3) through a media player, whose back end (GStreamer on Linux,
// about 12 MB of libraries, plugins and registry) is set up on the first such sound, off the UI
// thread, and then kept.
class QtAudioPlayer final : public AudioPlayer {
 public:
  // `assetRoot` holds the bundle's assets: the module's resources, or a folder in tests.
  explicit QtAudioPlayer(QString playerId, QString assetRoot = QStringLiteral(":/assets/"));
  ~QtAudioPlayer() override;

  QString playerId() const override { return id_; }
  void setPlayerMode(PlayerMode mode) override { mode_ = mode; }
  void setReleaseMode(ReleaseMode mode) override { release_ = mode; }
  void setVolume(double volume) override;
  QCoro::Task<bool> play(QString asset) override;
  QCoro::Task<> stop() override;

  // Whether a sound has needed the media player yet.
  bool hasMediaPlayer() const { return player_ != nullptr; }

 private:
  QUrl urlOf(const QString& asset) const;
  QCoro::Task<bool> playEffect(QUrl url);
  QCoro::Task<bool> playMedia(QUrl url);
  QCoro::Task<QMediaPlayer*> mediaPlayer();
  QCoro::Task<bool> waitUntilPlaying();

  QString id_;
  QString root_;
  PlayerMode mode_ = PlayerMode::MediaPlayer;
  ReleaseMode release_ = ReleaseMode::Stop;
  float volume_ = 1.0f;
  quint64 request_ = 0;  // counts plays and stops
  std::unique_ptr<QSoundEffect> effect_;
  std::unique_ptr<QAudioOutput> output_;
  std::unique_ptr<QMediaPlayer> player_;
  // Expires with the player: a play resumed after the back end's set-up looks at it first.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Plays nothing and always succeeds: for machines without a sound device and for tests.
class SilentAudioPlayer final : public AudioPlayer {
 public:
  explicit SilentAudioPlayer(QString id) : id_(std::move(id)) {}
  QString playerId() const override { return id_; }
  void setPlayerMode(PlayerMode) override {}
  void setReleaseMode(ReleaseMode) override {}
  void setVolume(double) override {}
  QCoro::Task<bool> play(QString) override { co_return true; }
  QCoro::Task<> stop() override { co_return; }

 private:
  QString id_;
};

}  // namespace orv
