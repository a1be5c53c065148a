// The Qt Multimedia player lives in a library of its own, data/audio.so beside the module.
// Linked into the module, Qt Multimedia and the dozen sound libraries it pulls in (PulseAudio,
// libsndfile and its codecs) were loaded and relocated at every start, before the first frame,
// for sounds that come seconds later. The library is loaded on a worker when the first player
// is made, and stays loaded for the life of the process.
#pragma once

#include <qcorotask.h>
#include <QFuture>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/platform/audio_player.h"

namespace orv {

// The library's one exported function: a new player, owned by the caller.
using CreateAudioPlayerFunction = AudioPlayer* (*)(const QString* playerId);
inline constexpr char kCreateAudioPlayerSymbol[] = "OrvCreateAudioPlayer";

class AudioModule {
 public:
  // Told once, with the reason, when the library cannot be used.
  using ErrorHandler = std::function<void(const QString& error)>;

  explicit AudioModule(QString libraryPath, ErrorHandler onError = {});
  AudioModule(const AudioModule&) = delete;
  AudioModule& operator=(const AudioModule&) = delete;

  const QString& libraryPath() const { return path_; }
  // Starts the load on a worker; later calls change nothing.
  void startLoading();
  // Waits for the load (starting it if need be): false if the library or its function could
  // not be loaded.
  QCoro::Task<bool> loaded();
  // A player of the library's; null unless it has loaded.
  std::unique_ptr<AudioPlayer> makePlayer(const QString& playerId) const;

 private:
  struct Loaded {
    CreateAudioPlayerFunction create = nullptr;
    QString error;
  };

  QString path_;
  ErrorHandler onError_;
  std::optional<QFuture<Loaded>> loading_;
  CreateAudioPlayerFunction create_ = nullptr;
  bool reported_ = false;
};

// A player of the library's, made once the library has loaded: the settings given before are
// kept and handed on, and a sound asked for meanwhile waits for the load (a stop wins over it).
// Without the library every sound reports that it did not play.
class ModuleAudioPlayer final : public AudioPlayer {
 public:
  ModuleAudioPlayer(std::shared_ptr<AudioModule> module, QString playerId);

  QString playerId() const override { return id_; }
  void setPlayerMode(PlayerMode mode) override;
  void setReleaseMode(ReleaseMode mode) override;
  void setVolume(double volume) override;
  QCoro::Task<bool> play(QString asset) override;
  QCoro::Task<> stop() override;

 private:
  std::shared_ptr<AudioModule> module_;
  QString id_;
  std::optional<PlayerMode> mode_;
  std::optional<ReleaseMode> release_;
  std::optional<double> volume_;
  quint64 request_ = 0;  // counts plays and stops
  std::unique_ptr<AudioPlayer> player_;
  // Expires with this player: a play resumed after the load looks at it first.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Players of the library at `libraryPath`, which is loaded once for all of them.
AudioPlayerFactory moduleAudioPlayers(const QString& libraryPath,
                                      AudioModule::ErrorHandler onError = {});

}  // namespace orv
