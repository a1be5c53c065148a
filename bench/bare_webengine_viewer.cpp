// The engine's own floor for scripts/bench-peers: one full-screen Qt WebEngine view in a
// persistent profile, started with the product's browser arguments, showing one URL.
//   bare_webengine_viewer URL PROFILE_DIR
// With ORV_STARTUP_MARKS=1 it prints the product's kind of start-up marks (viewer_*).
#include <QApplication>
#include <QDateTime>
#include <QScreen>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cstdio>

#include "app/core/services/webview_runtime_service.h"

namespace {

void mark(const char* name) {
  if (qEnvironmentVariable("ORV_STARTUP_MARKS") != QLatin1String("1")) return;
  std::fprintf(stderr, "[Startup] %s %lld\n", name,
               static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s URL PROFILE_DIR\n", argv[0]);
    return 2;
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", orv::kPrimaryBrowserArguments);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  mark("viewer_toolkit_ready");

  QWebEngineProfile profile(QStringLiteral("BareViewer"));
  profile.setPersistentStoragePath(QString::fromLocal8Bit(argv[2]));
  QWebEngineView view;
  auto* page = new QWebEnginePage(&profile, &view);
  view.setPage(page);
  view.load(QUrl(QString::fromLocal8Bit(argv[1])));
  mark("viewer_load");
  // The whole primary screen, as the product's kiosk window: without a window manager (Xvfb)
  // a full-screen request alone leaves the window at its default 640 x 480.
  view.setGeometry(QGuiApplication::primaryScreen()->geometry());
  view.showFullScreen();
  const int rc = app.exec();
  delete page;  // pages go before their profile
  return rc;
}
