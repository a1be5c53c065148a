// Fontconfig's configuration and font caches, read on a thread of their own while the host
// loads the module.
//
// The toolkit reads them the first time it looks for a font: XML files and a cache per font
// folder, about 7 ms, all of it on the UI thread between the module's load and the first
// screen. Loading the module is the longest step before the toolkit starts and keeps one core
// busy in the dynamic loader; fontconfig, which is safe to use from any thread, reads in the
// meantime, and the toolkit then finds its configuration made.
#pragma once

#include <thread>

namespace orv::host {

class FontConfigurationLoad {
 public:
  // Starts the thread. Make this after the environment is set: fontconfig reads it.
  FontConfigurationLoad();
  // Waits for it.
  ~FontConfigurationLoad();
  FontConfigurationLoad(const FontConfigurationLoad&) = delete;
  FontConfigurationLoad& operator=(const FontConfigurationLoad&) = delete;

  // Waits for the thread; call it before anything else may change the environment.
  void wait();

 private:
  std::thread thread_;
};

}  // namespace orv::host
