// The system's sounds: the siren of a violation (looping at full volume while the host keeps
// the PC's volume forced up), the chime when an exam is entered and the proctor's beep.
#pragma once

#include <qcorotask.h>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "app/core/platform/audio_player.h"

namespace orv {

class Clock;

class AudioService : public QObject {
 public:
  static constexpr auto kSirenPlayerId = "talvexor_alarm_player";
  static constexpr auto kEffectsPlayerId = "talvexor_sfx_player";
  static constexpr auto kAlertAsset = "audio/alert.mp3";
  static constexpr auto kSirenFallbackAsset = "audio/siren_alarm.wav";
  static constexpr auto kEntryAsset = "audio/pleasant_entry.wav";

  // What the service asks of the host, through the security channel client.
  struct HostCalls {
    std::function<QCoro::Task<>()> forceMaximumVolume;
    std::function<void(const QString&)> playBeep;  // started, not waited for
  };

  // The players are made by warmUp() or on the first sound, not here: the multimedia back end
  // takes a noticeable time to start and the first screen does not need it.
  AudioService(Clock& clock, AudioPlayerFactory makePlayer, HostCalls host,
               QObject* parent = nullptr);

  // Creates both players and sets the effects player up; later calls do nothing.
  void warmUp();

  // Starts the siren; a second call while it sounds neither restarts nor lengthens it.
  QCoro::Task<> triggerLoudAlarm(QString text);
  QCoro::Task<> stopAlarm();
  QCoro::Task<> playPleasantEntry();
  QCoro::Task<> playProctorMasterBeep();

  bool isSirenSounding() const { return sirenSounding_; }

 private:
  void _initSfxPlayer();
  AudioPlayer& _siren();
  AudioPlayer& _effects();
  QCoro::Task<> _runVolumeTimer(quint64 generation);
  QCoro::Task<> _runAutoStopTimer(quint64 generation);
  void _cancelVolumeTimer() { ++volumeTimer_; }
  void _cancelAutoStopTimer() { ++autoStopTimer_; }

  Clock& clock_;
  HostCalls host_;
  AudioPlayerFactory makePlayer_;
  std::unique_ptr<AudioPlayer> siren_;
  std::unique_ptr<AudioPlayer> effects_;
  bool sirenSounding_ = false;
  bool effectsReady_ = false;
  quint64 sirenRun_ = 0;  // one per siren start; stopAlarm moves it on
  // A timer runs while its generation is current; bumping the counter cancels it.
  quint64 volumeTimer_ = 0;
  quint64 autoStopTimer_ = 0;
};

}  // namespace orv
