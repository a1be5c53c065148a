// The engine's own floor for scripts/bench-peers: one full-screen Qt WebEngine view in a
// persistent profile, started with the product's browser arguments, showing one URL.
//   bare_webengine_viewer URL PROFILE_DIR
#include <QApplication>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cstdio>

#include "app/core/services/webview_runtime_service.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s URL PROFILE_DIR\n", argv[0]);
    return 2;
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", orv::kPrimaryBrowserArguments);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);

  QWebEngineProfile profile(QStringLiteral("BareViewer"));
  profile.setPersistentStoragePath(QString::fromLocal8Bit(argv[2]));
  QWebEngineView view;
  auto* page = new QWebEnginePage(&profile, &view);
  view.setPage(page);
  view.load(QUrl(QString::fromLocal8Bit(argv[1])));
  view.showFullScreen();
  const int rc = app.exec();
  delete page;  // pages go before their profile
  return rc;
}
