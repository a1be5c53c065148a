// Starts the multimedia back end's own set-up on a worker thread as the module starts, so the
// audio players made later on the UI thread find it done. With GStreamer (Qt Multimedia's
// back end on Linux) that set-up builds the plugin registry, which on a new user account means
// scanning every plugin in a helper process, a fifth of a second on a lab PC. Elsewhere there
// is nothing to do.
#pragma once

#include <thread>

namespace orv {

class MediaBackendPreload {
 public:
  MediaBackendPreload();
  // Waits for the set-up to end; it is never abandoned half way.
  ~MediaBackendPreload();
  MediaBackendPreload(const MediaBackendPreload&) = delete;
  MediaBackendPreload& operator=(const MediaBackendPreload&) = delete;

 private:
  std::thread worker_;
};

}  // namespace orv
