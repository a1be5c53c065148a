#include "app/audio/qt_audio_player.h"

#include <QAudioDevice>
#include <QCoroSignal>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QMediaDevices>
#include <QPointer>
#include <QRegularExpression>
#include <chrono>

#include "app/core/platform/worker_thread.h"

namespace orv {

using namespace std::chrono_literals;

namespace {
constexpr auto kLoadTimeout = 3000ms;

bool isPlayable(QMediaPlayer::MediaStatus s) {
  return s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferingMedia ||
         s == QMediaPlayer::BufferedMedia || s == QMediaPlayer::EndOfMedia;
}

bool isWave(const QString& asset) { return asset.endsWith(u".wav", Qt::CaseInsensitive); }

// Whether a wave sound goes straight to the audio device. Qt's own audio output reaches the
// sound server (PulseAudio, or PipeWire's); on a Linux PC without one, the media back end
// still reaches ALSA's sound cards, so the wave takes that way. Without either, nothing can be
// heard, and the wave is not worth starting the media back end for.
bool wavesAsEffects() {
  if (!QMediaDevices::defaultAudioOutput().isNull()) return true;
#if defined(Q_OS_LINUX)
  QFile cards(QStringLiteral("/proc/asound/cards"));
  return !(cards.open(QIODevice::ReadOnly) && listsSoundCard(cards.readAll()));
#else
  return true;
#endif
}

// The media back end's own process-wide set-up, made before the first media player so that it
// does not hold the UI thread: with GStreamer that is loading its plugin registry, or on a new
// user account building it by scanning every plugin in a helper process (a fifth of a second
// on a lab PC). Qt's back end makes the same call later and finds it done: gst_init_check runs
// once per process under GStreamer's own lock. Elsewhere there is nothing to do.
bool setUpMediaBackend() {
#if defined(Q_OS_LINUX)
  QLibrary gstreamer(QStringLiteral("gstreamer-1.0"), 0);
  using InitCheck = int (*)(int*, char***, void**);
  if (auto init = reinterpret_cast<InitCheck>(gstreamer.resolve("gst_init_check")))
    return init(nullptr, nullptr, nullptr) != 0;
#endif
  return true;
}
}  // namespace

bool listsSoundCard(const QByteArray& procAsoundCards) {
  // " 0 [PCH            ]: HDA-Intel - HDA Intel PCH", or "--- no soundcards ---"
  static const QRegularExpression card(QStringLiteral("^\\s*\\d+\\s+\\["),
                                       QRegularExpression::MultilineOption);
  return card.match(QString::fromLatin1(procAsoundCards)).hasMatch();
}

QtAudioPlayer::QtAudioPlayer(QString playerId, QString assetRoot)
    : id_(std::move(playerId)), root_(std::move(assetRoot)) {
  if (!root_.endsWith(u'/')) root_ += u'/';
}

// Qt 6.4's GStreamer player can crash when destroyed with a pipeline still built (a decoder
// pad removed after the player's own parts are gone), so the pipeline is taken down first.
QtAudioPlayer::~QtAudioPlayer() {
  if (player_) {
    player_->stop();
    player_->setSource(QUrl());
  }
}

void QtAudioPlayer::setVolume(double volume) {
  volume_ = float(qBound(0.0, volume, 1.0));
  if (effect_) effect_->setVolume(volume_);
  if (output_) output_->setVolume(volume_);
}

QUrl QtAudioPlayer::urlOf(const QString& asset) const {
  const QString path = root_ + asset;
  return path.startsWith(u":/") ? QUrl(QStringLiteral("qrc") + path) : QUrl::fromLocalFile(path);
}

QCoro::Task<bool> QtAudioPlayer::play(QString asset) {
  ++request_;
  if (!QFile::exists(root_ + asset)) co_return false;
  // One sound at a time, whichever way it is played.
  if (isWave(asset) && wavesAsEffects()) {
    if (player_) player_->stop();
    co_return co_await playEffect(urlOf(asset));
  }
  if (effect_) effect_->stop();
  co_return co_await playMedia(urlOf(asset));
}

QCoro::Task<bool> QtAudioPlayer::playEffect(QUrl url) {
  if (!effect_) {
    effect_ = std::make_unique<QSoundEffect>();
    effect_->setVolume(volume_);
  }
  QPointer<QSoundEffect> effect(effect_.get());
  effect->stop();
  effect->setLoopCount(release_ == ReleaseMode::Loop ? QSoundEffect::Infinite : 1);
  // A sound loaded once stays decoded (the low-latency case); one that failed is read again.
  if (effect->source() != url || effect->status() == QSoundEffect::Error) {
    effect->setSource(QUrl());
    effect->setSource(url);
  }
  effect->play();  // starts as soon as the sound is loaded
  const quint64 request = request_;
  QElapsedTimer waited;
  waited.start();
  while (effect && waited.elapsed() < kLoadTimeout.count()) {
    if (effect->status() == QSoundEffect::Error) co_return false;
    if (effect->status() == QSoundEffect::Ready) co_return true;
    co_await qCoro(effect.data(), &QSoundEffect::statusChanged, 100ms);
    // A stop or another sound asked for while this one loaded wins.
    if (effect && request != request_) co_return false;
  }
  co_return false;
}

QCoro::Task<QMediaPlayer*> QtAudioPlayer::mediaPlayer() {
  if (!player_) {
    const std::weak_ptr<bool> alive = alive_;
    const bool ready = co_await runOnWorker(&setUpMediaBackend);
    if (alive.expired() || !ready) co_return nullptr;
    if (!player_) {  // another sound may have made it meanwhile
      output_ = std::make_unique<QAudioOutput>();
      output_->setVolume(volume_);
      player_ = std::make_unique<QMediaPlayer>();
      player_->setAudioOutput(output_.get());
    }
  }
  co_return player_.get();
}

QCoro::Task<bool> QtAudioPlayer::playMedia(QUrl url) {
  const std::weak_ptr<bool> alive = alive_;
  const quint64 request = request_;
  QMediaPlayer* player = co_await mediaPlayer();
  // A stop or another sound asked for during the set-up wins.
  if (alive.expired() || !player || request != request_) co_return false;
  player->setLoops(release_ == ReleaseMode::Loop ? QMediaPlayer::Infinite : 1);
  // Low latency: a sound played again is not decoded again.
  if (mode_ == PlayerMode::LowLatency && player->source() == url &&
      isPlayable(player->mediaStatus()) && player->error() == QMediaPlayer::NoError) {
    player->setPosition(0);
    player->play();
    co_return true;
  }
  player->stop();
  player->setSource(url);
  player->play();
  co_return co_await waitUntilPlaying();
}

QCoro::Task<bool> QtAudioPlayer::waitUntilPlaying() {
  QPointer<QMediaPlayer> player(player_.get());
  QElapsedTimer waited;
  waited.start();
  while (player && waited.elapsed() < kLoadTimeout.count()) {
    if (player->error() != QMediaPlayer::NoError ||
        player->mediaStatus() == QMediaPlayer::InvalidMedia)
      co_return false;
    if (isPlayable(player->mediaStatus())) co_return true;
    // Errors arrive without a status change at times, so look again every little while.
    co_await qCoro(player.data(), &QMediaPlayer::mediaStatusChanged, 100ms);
  }
  co_return false;
}

QCoro::Task<> QtAudioPlayer::stop() {
  ++request_;
  if (effect_) effect_->stop();
  if (player_) player_->stop();
  co_return;
}

}  // namespace orv
