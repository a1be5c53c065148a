// The kiosk window's backing store made, and its pages faulted in, on a thread of its own
// before the first frame.
//
// The toolkit makes a window's backing store (a 4 MB shared-memory image at 1366 x 768) at
// its first paint, and that paint's background fill then faults in every page of it on the UI
// thread: about 1,000 faults, 4-5 ms of the first frame. Made as the window is shown, the
// image's pages are populated by a worker while the UI thread starts the web engine; the first
// paint finds them in place. Nothing is written: the kernel only maps the pages.
#pragma once

#include <thread>

class QWidget;

namespace orv::host {

class BackingStorePrefault {
 public:
  // The window must have been shown. Does nothing where the store is not an image in memory.
  explicit BackingStorePrefault(QWidget& window);
  // Waits for the worker.
  ~BackingStorePrefault();
  BackingStorePrefault(const BackingStorePrefault&) = delete;
  BackingStorePrefault& operator=(const BackingStorePrefault&) = delete;

  // Whether a worker was started for an image of the window's size.
  bool started() const { return thread_.joinable(); }
  // Waits for the worker.
  void wait();

 private:
  std::thread thread_;
};

}  // namespace orv::host
