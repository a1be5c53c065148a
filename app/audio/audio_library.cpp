// The entry of data/audio.so, the Qt Multimedia player's library (see AudioModule).
#include "app/audio/qt_audio_player.h"
#include "app/core/platform/audio_module.h"

extern "C" __attribute__((visibility("default"))) orv::AudioPlayer* OrvCreateAudioPlayer(
    const QString* playerId) {
  return new orv::QtAudioPlayer(playerId ? *playerId : QString());
}
