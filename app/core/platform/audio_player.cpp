#include "app/core/platform/audio_player.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <chrono>

namespace orv {

using namespace std::chrono_literals;

namespace {
constexpr auto kLoadTimeout = 3000ms;

bool isPlayable(QMediaPlayer::MediaStatus s) {
  return s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferingMedia ||
         s == QMediaPlayer::BufferedMedia || s == QMediaPlayer::EndOfMedia;
}
}  // namespace

QtAudioPlayer::QtAudioPlayer(QString playerId, QString assetRoot)
    : id_(std::move(playerId)), root_(std::move(assetRoot)) {
  if (!root_.endsWith(u'/')) root_ += u'/';
  player_.setAudioOutput(&output_);
}

// Qt 6.4's GStreamer player can crash when destroyed with a pipeline still built (a decoder
// pad removed after the player's own parts are gone), so the pipeline is taken down first.
QtAudioPlayer::~QtAudioPlayer() {
  player_.stop();
  player_.setSource(QUrl());
}

void QtAudioPlayer::setVolume(double volume) { output_.setVolume(float(qBound(0.0, volume, 1.0))); }

QUrl QtAudioPlayer::urlOf(const QString& asset) const {
  const QString path = root_ + asset;
  return path.startsWith(u":/") ? QUrl(QStringLiteral("qrc") + path) : QUrl::fromLocalFile(path);
}

QCoro::Task<bool> QtAudioPlayer::play(QString asset) {
  if (!QFile::exists(root_ + asset)) co_return false;
  const QUrl url = urlOf(asset);
  player_.setLoops(release_ == ReleaseMode::Loop ? QMediaPlayer::Infinite : 1);
  // Low latency: a sound played again is not decoded again.
  if (mode_ == PlayerMode::LowLatency && player_.source() == url &&
      isPlayable(player_.mediaStatus()) && player_.error() == QMediaPlayer::NoError) {
    player_.setPosition(0);
    player_.play();
    co_return true;
  }
  player_.stop();
  player_.setSource(url);
  player_.play();
  co_return co_await waitUntilPlaying();
}

QCoro::Task<bool> QtAudioPlayer::waitUntilPlaying() {
  QPointer<QMediaPlayer> player(&player_);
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
  player_.stop();
  co_return;
}

}  // namespace orv
