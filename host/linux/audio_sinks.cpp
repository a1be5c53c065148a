#include "host/linux/audio_sinks.h"

#include <cstdlib>

namespace orv::host {

namespace {
constexpr const char* kRankedOut = "jackaudiosink:NONE,osssink:NONE,oss4sink:NONE";
constexpr const char* kVariable = "GST_PLUGIN_FEATURE_RANK";
}  // namespace

std::string audioSinkRanks(const char* current) {
  std::string ranks = kRankedOut;
  if (current && *current) ranks.append(",").append(current);
  return ranks;
}

void applyAudioSinkRanks() {
  ::setenv(kVariable, audioSinkRanks(std::getenv(kVariable)).c_str(), 1);
}

}  // namespace orv::host
