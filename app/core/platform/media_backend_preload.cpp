#include "app/core/platform/media_backend_preload.h"

#include <QLibrary>
#include <QtGlobal>

#include "app/core/platform/background_priority.h"

namespace orv {

MediaBackendPreload::MediaBackendPreload() {
#if defined(Q_OS_LINUX)
  worker_ = std::thread([] {
    lowerCurrentThreadPriority();  // and the plugin scanner it may start
    // The same library and call Qt's GStreamer back end makes first; gst_init_check runs once
    // per process under GStreamer's own lock, so the UI thread's later call waits for this one
    // or returns at once.
    QLibrary gstreamer(QStringLiteral("gstreamer-1.0"), 0);
    using InitCheck = int (*)(int*, char***, void**);
    if (auto init = reinterpret_cast<InitCheck>(gstreamer.resolve("gst_init_check")))
      init(nullptr, nullptr, nullptr);
  });
#endif
}

MediaBackendPreload::~MediaBackendPreload() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace orv
