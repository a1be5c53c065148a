// The Qt Multimedia player, built into the library data/audio.so that the module loads with
// its first player (AudioModule), so that Qt Multimedia and the sound libraries it links are
// not loaded with the module at start.
#pragma once

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <memory>

#include "app/core/platform/audio_player.h"

namespace orv {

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

}  // namespace orv
