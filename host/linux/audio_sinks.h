// Which sound outputs the multimedia back end may try for the alarms, chosen before the
// module loads.
//
// GStreamer's automatic sink opens the audio sinks it has in rank order until one works. On a
// lab PC the sound goes through PulseAudio (PipeWire's included) or straight to ALSA; after
// those it would try JACK, whose client library brings Berkeley DB with it, and OSS. Neither
// serves a lab PC, and on a PC without a sound server (a fresh install, a remote display)
// trying them cost about 2 MB of the browser process. They are ranked out.
#pragma once

#include <string>

namespace orv::host {

// The value for GST_PLUGIN_FEATURE_RANK: the sinks ranked out, followed by `current` (what
// whoever started us set, in test builds, where the toolkit's variables are kept) so that
// its entries win where they name the same sink.
std::string audioSinkRanks(const char* current);

// Sets it. Call while the process has one thread: the environment is not safe to change
// while another thread reads it.
void applyAudioSinkRanks();

}  // namespace orv::host
