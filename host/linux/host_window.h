// The kiosk window of the Linux host: frameless, top-most, covering the primary screen,
// holding the module's view as its only child. It owns the engine and the security channel
// and puts the lockdown in force as soon as it exists.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "host/common/lockdown_state.h"
#include "host/common/security_dispatcher.h"
#include "host/linux/engine_project.h"
#include "orv/embedder_messenger.h"
#include "orv/method_channel.h"
#include "orv/module_library.h"

namespace orv::host {

class BackingStorePrefault;
class LinuxLockdownPlatform;
class X11WindowLifecycle;

class HostWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr char kTitle[] = "Talvexor Exam Browser";

  HostWindow(EngineProject project, const ModuleLibrary& module, LockdownState& lockdown,
             LinuxLockdownPlatform& platform);
  ~HostWindow() override;

  // Creates the engine and its view, the channel, and applies the lockdown. False (with
  // *error set) when the engine or its view cannot be created.
  bool create(HostActions& actions, std::string* error);

  // Top-most over the whole primary screen, shown full-screen, in front and focused.
  void showFullScreenOnPrimary();

  // The session is being locked or ended: one security event while the lockdown is on.
  void reportSessionLock();
  // The exit chord was refused: the module writes it to its activity log.
  void reportExitChordRefused();
  // After an unlock the window takes the front again.
  void reassertAfterUnlock();
  // What the lockdown took back, for the module's activity log, while it is on.
  void reportLockdownActivity(const char* event, const std::string& detail);

  NativeHandle nativeHandle();
  MethodChannel* securityChannel() const { return channel_.get(); }
  QWidget* view() const { return view_; }

 protected:
  // While the lockdown is on, a close request (another client's WM_DELETE_WINDOW) is refused:
  // the module's exitApp releases the lockdown before it closes the window.
  void closeEvent(QCloseEvent* event) override;
  // A focus-out re-raises at once, without waiting for the guard's next tick.
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool attachView(const OrvView& view, std::string* error);
  void releaseEngine();

  EngineProject project_;
  const ModuleLibrary& module_;
  LockdownState& lockdown_;
  LinuxLockdownPlatform& platform_;
  OrvEngine* engine_ = nullptr;
  QWidget* view_ = nullptr;       // a Qt view (the module shares our Qt)
  unsigned long nativeView_ = 0;  // or an X window of the module's own connection
  std::unique_ptr<EmbedderMessenger> messenger_;
  std::unique_ptr<MethodChannel> channel_;
  std::unique_ptr<X11WindowLifecycle> lifecycle_;  // tells the module when it is not seen
  std::unique_ptr<BackingStorePrefault> backingStorePrefault_;
};

}  // namespace orv::host
