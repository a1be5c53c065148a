#include "host/linux/host_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "host/linux/backing_store_prefault.h"
#include "host/linux/linux_lockdown_platform.h"
#include "host/linux/x11_native_view.h"
#include "host/linux/x11_window_lifecycle.h"

namespace orv::host {

HostWindow::HostWindow(EngineProject project, const ModuleLibrary& module, LockdownState& lockdown,
                       LinuxLockdownPlatform& platform)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      project_(std::move(project)),
      module_(module),
      lockdown_(lockdown),
      platform_(platform) {
  setWindowTitle(QString::fromLatin1(kTitle));
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
  // Whatever an earlier run that crashed left behind is undone before anything else.
  ReleaseLockdown(lockdown_, platform_);
}

HostWindow::~HostWindow() {
  ReleaseLockdown(lockdown_, platform_);
  releaseEngine();
}

NativeHandle HostWindow::nativeHandle() {
  return reinterpret_cast<NativeHandle>(static_cast<uintptr_t>(winId()));
}

bool HostWindow::create(HostActions& actions, std::string* error) {
  const OrvEmbedderApi& api = module_.api();
  const QSize size = geometry().size();
  const OrvProject project = project_.abi();
  engine_ = api.engine_create(&project, size.width(), size.height());
  if (!engine_) {
    if (error) *error = "the application engine cannot be created";
    return false;
  }
  if (!attachView(api.engine_get_view(engine_), error)) {
    releaseEngine();
    return false;
  }

  messenger_ = std::make_unique<EmbedderMessenger>(api, api.engine_get_messenger(engine_));
  channel_ = std::make_unique<MethodChannel>(*messenger_, kSecurityChannelName);
  channel_->setMethodCallHandler(
      [&actions](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        DispatchSecurityCall(actions, call, *result);
      });

  platform_.setWindow(this);
  platform_.setActivityReport([this](const char* event, const std::string& detail) {
    reportLockdownActivity(event, detail);
  });
  if (ORV_EMBEDDER_API_HAS(&api, engine_notify_lifecycle)) {
    lifecycle_ = std::make_unique<X11WindowLifecycle>(*this, [this](OrvAppLifecycleState s) {
      if (engine_) module_.api().engine_notify_lifecycle(engine_, s);
    });
  }
  show();  // the window must exist for the lockdown and for the first frame
  backingStorePrefault_ = std::make_unique<BackingStorePrefault>(*this);
  ApplyLockdown(lockdown_, platform_, nativeHandle());
  api.engine_set_next_frame_callback(
      engine_,
      [](void* self) {
        auto* window = static_cast<HostWindow*>(self);
        window->showFullScreenOnPrimary();
        // X grants the keyboard grab only to a mapped window: re-assert now that it is.
        ApplyLockdown(window->lockdown_, window->platform_, window->nativeHandle());
      },
      this);
  update();
  return true;
}

bool HostWindow::attachView(const OrvView& view, std::string* error) {
  if (view.handle && view.kind == ORV_VIEW_TOOLKIT_WIDGET) {
    // Host and module share one Qt: the view is a QWidget of this process.
    view_ = static_cast<QWidget*>(view.handle);
    layout()->addWidget(view_);
    view_->setFocus(Qt::OtherFocusReason);
    return true;
  }
  if (view.handle && view.kind == ORV_VIEW_NATIVE_WINDOW &&
      EmbedNativeView(*this, reinterpret_cast<uintptr_t>(view.handle))) {
    nativeView_ = reinterpret_cast<uintptr_t>(view.handle);
    return true;
  }
  if (error) *error = "the application engine has no view for this host";
  return false;
}

void HostWindow::reportSessionLock() {
  if (lockdown_.active.load() && channel_) SendSecurityViolation(*channel_);
}

void HostWindow::reportLockdownActivity(const char* event, const std::string& detail) {
  if (lockdown_.active.load() && channel_) SendLockdownActivity(*channel_, event, detail);
}

void HostWindow::reportExitChordRefused() {
  if (channel_) SendExitChordRefused(*channel_);
}

void HostWindow::reassertAfterUnlock() {
  if (lockdown_.active.load()) platform_.PlaceWindow(nativeHandle());
}

void HostWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && !isActiveWindow() && lockdown_.active.load() &&
      platform_.guardRunning()) {
    platform_.PlaceWindow(nativeHandle());
  }
}

void HostWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (nativeView_) ResizeNativeView(nativeView_, size());
}

void HostWindow::showFullScreenOnPrimary() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
  showFullScreen();
  raise();
  activateWindow();
}

void HostWindow::closeEvent(QCloseEvent* event) {
  if (lockdown_.active.load()) {
    event->ignore();
    reportLockdownActivity("CLOSE_REFUSED", "a close request while the lockdown is on");
    return;
  }
  // Closing unmaps the window: that is the end, not the student looking away.
  lifecycle_.reset();
  ReleaseLockdown(lockdown_, platform_);
  event->accept();
}

void HostWindow::releaseEngine() {
  lifecycle_.reset();
  channel_.reset();
  messenger_.reset();
  if (engine_) {
    if (view_) layout()->removeWidget(view_);
    module_.api().engine_destroy(engine_);  // deletes the view
    engine_ = nullptr;
    view_ = nullptr;
    nativeView_ = 0;
  }
}

}  // namespace orv::host
