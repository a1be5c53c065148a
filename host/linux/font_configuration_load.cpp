#include "host/linux/font_configuration_load.h"

#include <fontconfig/fontconfig.h>

namespace orv::host {

FontConfigurationLoad::FontConfigurationLoad() : thread_([] { FcInit(); }) {}

FontConfigurationLoad::~FontConfigurationLoad() { wait(); }

void FontConfigurationLoad::wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace orv::host
