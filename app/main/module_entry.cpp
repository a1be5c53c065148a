// The module's C ABI: OrvGetEmbedderApi fills the host's function table. The engine is the
// Qt application (created here when the host has none), the root widget as the view, the
// module end of the messenger and the composition root.
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

#include "app/main/app_root.h"
#include "app/main/home_page.h"
#include "app/main/module_main.h"
#include "app/main/orv_exam_browser_app.h"
#include "app/views/ui/theme.h"
#include "orv/build_settings.h"
#include "orv/embedder.h"
#include "orv/module_messenger.h"

namespace {

// Calls a host callback once, after the view's next paint has completed.
class NextFrameWatcher final : public QObject {
 public:
  NextFrameWatcher(QWidget* view, OrvVoidCallback callback, void* userData)
      : QObject(view), view_(view), callback_(callback), userData_(userData) {
    view->installEventFilter(this);
    view->update();  // make sure there is a next frame
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == view_ &&
        (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest) && !fired_) {
      fired_ = true;
      view_->removeEventFilter(this);
      // The paint is handled after this filter returns; the call comes after that.
      QMetaObject::invokeMethod(
          this,
          [this] {
            callback_(userData_);
            deleteLater();
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  QPointer<QWidget> view_;
  OrvVoidCallback callback_;
  void* userData_;
  bool fired_ = false;
};

}  // namespace

struct OrvEngine {
  // QApplication keeps references to argc and argv for its whole life.
  std::vector<std::string> argStorage;
  std::vector<char*> argv;
  int argc = 0;
  std::unique_ptr<QApplication> ownedApp;

  OrvMessenger* messenger = nullptr;
  std::unique_ptr<orv::AppRoot> root;
  QPointer<orv::OrvExamBrowserApp> view;
};

namespace {

bool runningAsRoot() {
#ifdef Q_OS_WIN
  return false;
#else
  return ::geteuid() == 0;
#endif
}

void setUpToolkit() {
  orv::ui::setUpLook(*qApp);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

OrvEngine* engineCreate(const OrvProject* project, int32_t width, int32_t height) {
  if (!project || project->struct_size < sizeof(OrvProject) ||
      (project->argument_count > 0 && !project->arguments)) {
    return nullptr;
  }
  const orv::StartupMarks marks = orv::StartupMarks::fromEnvironment();
  marks.mark("engine_create");
  auto engine = std::make_unique<OrvEngine>();
  QStringList arguments;
  for (size_t i = 0; i < project->argument_count; ++i) {
    const char* a = project->arguments[i];
    arguments << QString::fromUtf8(a ? a : "");
  }

  if (!QCoreApplication::instance()) {
    // The web engine shares GL contexts with the widgets; this must precede the app.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (runningAsRoot()) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    engine->argStorage.emplace_back(project->module_path ? project->module_path : "app");
    // The module reads its arguments from the project. Product builds give the toolkit none,
    // so nothing on the command line (-platform, -plugin, --webEngineArgs) reaches Qt or
    // Chromium.
    if (orv::build::kTestOverrides)
      for (const QString& a : arguments) engine->argStorage.push_back(a.toStdString());
    for (std::string& s : engine->argStorage) engine->argv.push_back(s.data());
    engine->argv.push_back(nullptr);
    engine->argc = int(engine->argStorage.size());
    engine->ownedApp = std::make_unique<QApplication>(engine->argc, engine->argv.data());
  } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    return nullptr;  // widgets need a QApplication
  }

  setUpToolkit();
  marks.mark("toolkit_ready");
  engine->messenger = orv::createModuleMessenger();
  // The sound players' library lies beside the module.
  QString audioLibrary;
  if (project->module_path)
    audioLibrary = QFileInfo(QString::fromUtf8(project->module_path))
                       .dir()
                       .filePath(QStringLiteral("audio.so"));
  engine->root = orv::AppRoot::forThisPlatform(orv::moduleEnd(engine->messenger), audioLibrary);
  auto* view = new orv::OrvExamBrowserApp(*engine->root, &orv::makeHomePage);
  view->resize(qMax(1, width), qMax(1, height));
  engine->view = view;
  orv::UiStallWatch::startFromEnvironment(view);
  marks.mark("root_built");
  // The host sets its end of the channel up after this returns: the entry point starts from
  // the event loop, so its first calls find the host listening.
  QTimer::singleShot(0, view, [root = engine->root.get(), view, arguments] {
    orv::main(*root, *view, arguments);
  });
  return engine.release();
}

void engineDestroy(OrvEngine* engine) {
  if (!engine) return;
  delete engine->view.data();
  engine->root.reset();
  orv::destroyModuleMessenger(engine->messenger);
  engine->messenger = nullptr;
  engine->ownedApp.reset();
  delete engine;
}

OrvView engineGetView(OrvEngine* engine) {
  if (!engine || !engine->view) return {ORV_VIEW_TOOLKIT_WIDGET, nullptr};
#ifdef Q_OS_WIN
  return {ORV_VIEW_NATIVE_WINDOW, reinterpret_cast<void*>(engine->view->winId())};
#else
  return {ORV_VIEW_TOOLKIT_WIDGET, static_cast<QWidget*>(engine->view.data())};
#endif
}

OrvMessenger* engineGetMessenger(OrvEngine* engine) { return engine ? engine->messenger : nullptr; }

void engineSetNextFrameCallback(OrvEngine* engine, OrvVoidCallback callback, void* userData) {
  if (!engine || !engine->view || !callback) return;
  new NextFrameWatcher(engine->view, callback, userData);
}

bool engineHandleTopLevelWindowMessage(OrvEngine*, void*, uint32_t, uint64_t, int64_t, int64_t*) {
  // Qt sees the host window's messages through its own window; nothing to intercept.
  return false;
}

void engineReloadSystemFonts(OrvEngine* engine) {
  // Dropping the application fonts makes Qt re-read the system's fonts on next use; the
  // embedded faces are added again.
  QFontDatabase::removeAllApplicationFonts();
  orv::ui::loadEmbeddedFonts();
  qApp->setFont(orv::ui::textFont(orv::ui::TextRole::Body));
  if (engine && engine->view) engine->view->update();
}

void engineNotifyLifecycle(OrvEngine* engine, OrvAppLifecycleState state) {
  if (!engine || !engine->root) return;
  engine->root->lifecycle().setState(state == ORV_APP_LIFECYCLE_PAUSED
                                         ? orv::AppLifecycle::State::Paused
                                         : orv::AppLifecycle::State::Resumed);
}

int engineRun(OrvEngine*) { return QCoreApplication::instance() ? QCoreApplication::exec() : 1; }

void engineQuit(OrvEngine*, int exitCode) {
  if (QCoreApplication::instance()) QCoreApplication::exit(exitCode);
}

}  // namespace

extern "C" ORV_EMBEDDER_EXPORT bool OrvGetEmbedderApi(uint32_t abiVersion, OrvEmbedderApi* api) {
  if (!api || abiVersion != ORV_EMBEDDER_ABI_VERSION) return false;
  // The host's table may be older and shorter than ours: fill only the room it has (a
  // caller that left the size at 0 has this header's table).
  const size_t room = api->struct_size == 0 ? sizeof(OrvEmbedderApi)
                                            : std::min(api->struct_size, sizeof(OrvEmbedderApi));
  if (room < ORV_EMBEDDER_API_CORE_SIZE) return false;
  OrvEmbedderApi table{};
  table.struct_size = room;
  table.abi_version = ORV_EMBEDDER_ABI_VERSION;
  table.engine_create = &engineCreate;
  table.engine_destroy = &engineDestroy;
  table.engine_get_view = &engineGetView;
  table.engine_get_messenger = &engineGetMessenger;
  table.engine_set_next_frame_callback = &engineSetNextFrameCallback;
  table.engine_handle_top_level_window_message = &engineHandleTopLevelWindowMessage;
  table.engine_reload_system_fonts = &engineReloadSystemFonts;
  table.engine_run = &engineRun;
  table.engine_quit = &engineQuit;
  orv::fillModuleMessengerApi(table);
  table.engine_notify_lifecycle = &engineNotifyLifecycle;
  std::memcpy(api, &table, room);
  return true;
}
