// One audio player for the sounds of the asset bundle, behind a seam so the audio service can
// be tested without a sound device (where Qt Multimedia fails silently anyway). The Qt
// Multimedia player itself is in a library of its own (app/audio, loaded by AudioModule).
#pragma once

#include <qcorotask.h>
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
