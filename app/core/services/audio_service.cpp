#include "app/core/services/audio_service.h"

#include <QCoroTimer>
#include <QDebug>
#include <QPointer>
#include <chrono>
#include <exception>
#include <stdexcept>

#include "app/core/platform/clock.h"

namespace orv {

using namespace std::chrono_literals;

namespace {
constexpr auto kVolumeForcingInterval = 200ms;
constexpr auto kSirenAutoStop = 5000ms;
constexpr auto kChimeBehindFirstLoad = 300ms;
}  // namespace

AudioService::AudioService(Clock& clock, AudioPlayerFactory makePlayer, HostCalls host,
                           QObject* parent)
    : QObject(parent), clock_(clock), host_(std::move(host)), makePlayer_(std::move(makePlayer)) {}

void AudioService::warmUp() {
  if (siren_) return;
  siren_ = makePlayer_(QString::fromLatin1(kSirenPlayerId));
  effects_ = makePlayer_(QString::fromLatin1(kEffectsPlayerId));
  _initSfxPlayer();
}

AudioPlayer& AudioService::_siren() {
  warmUp();
  return *siren_;
}

AudioPlayer& AudioService::_effects() {
  warmUp();
  return *effects_;
}

void AudioService::_initSfxPlayer() {
  if (effectsReady_ || !effects_) return;
  effects_->setPlayerMode(AudioPlayer::PlayerMode::LowLatency);
  effects_->setReleaseMode(AudioPlayer::ReleaseMode::Stop);
  effects_->setVolume(1.0);
  effectsReady_ = true;
}

QCoro::Task<> AudioService::triggerLoudAlarm(QString text) {
  if (sirenSounding_) co_return;
  // Set before the first wait: two triggers in a row start one siren.
  sirenSounding_ = true;
  const quint64 run = ++sirenRun_;
  QPointer<AudioService> self(this);
  // A stopAlarm during one of the waits below ends this start: it must not play on, nor
  // leave timers running.
  const auto stopped = [&] { return !self || sirenRun_ != run; };
  try {
    if (host_.forceMaximumVolume) co_await host_.forceMaximumVolume();
    if (stopped()) co_return;
    if (!text.isEmpty() && host_.playBeep) host_.playBeep(text);
    AudioPlayer& siren = _siren();
    siren.setReleaseMode(AudioPlayer::ReleaseMode::Loop);
    siren.setVolume(1.0);
    bool playing = co_await siren.play(QString::fromLatin1(kAlertAsset));
    if (!self) co_return;
    if (!playing && !stopped())
      playing = co_await siren.play(QString::fromLatin1(kSirenFallbackAsset));
    if (!self) co_return;
    if (stopped()) {
      // The stop came while the sound was starting; a newer siren may own the player now.
      if (playing && !sirenSounding_) co_await siren.stop();
      co_return;
    }
    if (!playing) throw std::runtime_error("neither siren sound could be played");

    _cancelVolumeTimer();
    _runVolumeTimer(volumeTimer_);
    _cancelAutoStopTimer();
    _runAutoStopTimer(autoStopTimer_);
  } catch (const std::exception& e) {
    // The flag stays set until the next stopAlarm (the alarm screen calls it when it closes).
    qWarning().noquote() << "[AudioService] Error triggering siren:" << e.what();
  }
}

QCoro::Task<> AudioService::_runVolumeTimer(quint64 generation) {
  QPointer<AudioService> self(this);
  for (;;) {
    co_await clock_.sleep(kVolumeForcingInterval);
    if (!self || volumeTimer_ != generation || !sirenSounding_) co_return;
    if (host_.forceMaximumVolume) host_.forceMaximumVolume();
  }
}

QCoro::Task<> AudioService::_runAutoStopTimer(quint64 generation) {
  QPointer<AudioService> self(this);
  co_await clock_.sleep(kSirenAutoStop);
  if (!self || autoStopTimer_ != generation) co_return;
  co_await stopAlarm();
}

QCoro::Task<> AudioService::stopAlarm() {
  _cancelAutoStopTimer();
  if (!sirenSounding_) co_return;
  sirenSounding_ = false;
  ++sirenRun_;  // a siren still starting sees it and ends
  _cancelVolumeTimer();
  try {
    co_await _siren().stop();
  } catch (const std::exception& e) {
    qWarning().noquote() << "[AudioService] Error stopping siren:" << e.what();
  }
}

QCoro::Task<> AudioService::playPleasantEntry() {
  // Best effort; the volume is left as the student set it.
  if (host_.playBeep) host_.playBeep(QStringLiteral("scan"));
  QPointer<AudioService> self(this);
  // The chime comes with the exam screen, whose first page load needs the UI thread: starting
  // the multimedia back end holds it for tens of milliseconds, and even a warm player's first
  // sound (its pipeline built, its threads started) for a few. The page first.
  co_await clock_.sleep(kChimeBehindFirstLoad);
  if (!self) co_return;
  co_await _effects().stop();
  if (!self) co_return;
  _effects().setVolume(0.75);
  co_await _effects().play(QString::fromLatin1(kEntryAsset));
}

QCoro::Task<> AudioService::playProctorMasterBeep() {
  QPointer<AudioService> self(this);
  if (host_.forceMaximumVolume) co_await host_.forceMaximumVolume();
  if (!self) co_return;
  if (host_.playBeep) host_.playBeep(QStringLiteral("single"));
  co_await _effects().stop();
  if (!self) co_return;
  _effects().setVolume(1.0);
  // Once, on the effects player, with no fallback; the siren is left alone.
  co_await _effects().play(QString::fromLatin1(kAlertAsset));
}

}  // namespace orv
