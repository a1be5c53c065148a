// One audio player for the sounds of the asset bundle, behind a seam so the audio service can
// be tested without a sound device (where Qt Multimedia fails silently anyway).
#pragma once

#include <qcorotask.h>
#include <QAudioOutput>
#include <QMediaPlayer>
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

// Qt Multimedia: QMediaPlayer on a QAudioOutput of the default device.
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

  QMediaPlayer::MediaStatus mediaStatus() const { return player_.mediaStatus(); }
  QMediaPlayer::Error error() const { return player_.error(); }

 private:
  QUrl urlOf(const QString& asset) const;
  QCoro::Task<bool> waitUntilPlaying();

  QString id_;
  QString root_;
  PlayerMode mode_ = PlayerMode::MediaPlayer;
  ReleaseMode release_ = ReleaseMode::Stop;
  QAudioOutput output_;
  QMediaPlayer player_;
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
