#include "app/core/platform/audio_module.h"

#include <QCoroFuture>
#include <QLibrary>
#include <QPromise>
#include <QThread>

namespace orv {

AudioModule::AudioModule(QString libraryPath, ErrorHandler onError)
    : path_(std::move(libraryPath)), onError_(std::move(onError)) {}

void AudioModule::startLoading() {
  if (loading_) return;
  auto promise = std::make_shared<QPromise<Loaded>>();
  loading_ = promise->future();
  promise->start();
  // Loading a library with its dependencies is a few milliseconds of file reads and
  // relocations: not on the UI thread. The library is never unloaded (QLibrary's destructor
  // leaves it), so the players it makes stay valid until the process ends.
  QThread* worker = QThread::create([promise, path = path_] {
    Loaded result;
    QLibrary library(path);
    if (!library.load()) {
      result.error = library.errorString();
    } else if (!(result.create = reinterpret_cast<CreateAudioPlayerFunction>(
                     library.resolve(kCreateAudioPlayerSymbol)))) {
      result.error =
          QStringLiteral("%1 has no %2").arg(path, QLatin1String(kCreateAudioPlayerSymbol));
    }
    promise->addResult(std::move(result));
    promise->finish();
  });
  QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  worker->start();
}

QCoro::Task<bool> AudioModule::loaded() {
  startLoading();
  const QFuture<Loaded> loading = *loading_;
  const Loaded result = co_await loading;
  if (result.create) {
    create_ = result.create;
    co_return true;
  }
  if (!reported_) {
    reported_ = true;
    if (onError_) onError_(QStringLiteral("audio library not loaded: ") + result.error);
  }
  co_return false;
}

std::unique_ptr<AudioPlayer> AudioModule::makePlayer(const QString& playerId) const {
  if (!create_) return nullptr;
  return std::unique_ptr<AudioPlayer>(create_(&playerId));
}

ModuleAudioPlayer::ModuleAudioPlayer(std::shared_ptr<AudioModule> module, QString playerId)
    : module_(std::move(module)), id_(std::move(playerId)) {
  // Made at the audio service's warm-up, seconds before the first sound: time for the load.
  module_->startLoading();
}

void ModuleAudioPlayer::setPlayerMode(PlayerMode mode) {
  mode_ = mode;
  if (player_) player_->setPlayerMode(mode);
}

void ModuleAudioPlayer::setReleaseMode(ReleaseMode mode) {
  release_ = mode;
  if (player_) player_->setReleaseMode(mode);
}

void ModuleAudioPlayer::setVolume(double volume) {
  volume_ = volume;
  if (player_) player_->setVolume(volume);
}

QCoro::Task<bool> ModuleAudioPlayer::play(QString asset) {
  const quint64 request = ++request_;
  if (!player_) {
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<AudioModule> module = module_;  // outlives this player if need be
    const bool loaded = co_await module->loaded();
    // A stop or another sound asked for during the load wins.
    if (alive.expired() || request != request_ || !loaded) co_return false;
    if (!player_) {
      player_ = module->makePlayer(id_);
      if (!player_) co_return false;
      if (mode_) player_->setPlayerMode(*mode_);
      if (release_) player_->setReleaseMode(*release_);
      if (volume_) player_->setVolume(*volume_);
    }
  }
  co_return co_await player_->play(std::move(asset));
}

QCoro::Task<> ModuleAudioPlayer::stop() {
  ++request_;
  if (player_) co_await player_->stop();
}

AudioPlayerFactory moduleAudioPlayers(const QString& libraryPath,
                                      AudioModule::ErrorHandler onError) {
  auto module = std::make_shared<AudioModule>(libraryPath, std::move(onError));
  return [module](const QString& playerId) {
    return std::make_unique<ModuleAudioPlayer>(module, playerId);
  };
}

}  // namespace orv
