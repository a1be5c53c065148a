// The lockdown steps as X11 offers them: the kiosk window kept full-screen, top-most and
// focused. There are no policies or taskbars to change here.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "host/common/lockdown_state.h"

namespace orv::host {

class X11WindowGuard;
class XkbServerKeys;

// The keyboard grab and its key filter: installed by the lockdown, removed by its release.
class KeyboardGrab {
 public:
  virtual ~KeyboardGrab() = default;
  virtual NativeHandle InstallKeyboardGrab(QWidget& window) = 0;
  virtual void RemoveKeyboardGrab(NativeHandle grab) = 0;
  // Grabs again: X ends a grab without notice when its window is unmapped or replaced (Qt
  // replaces the kiosk window's native window when it first shows a web view).
  virtual void KeepKeyboardGrab() = 0;
};

class LinuxLockdownPlatform final : public LockdownPlatform {
 public:
  // `grab` and `serverKeys` may be null: the lockdown then goes without that part.
  // What the guard saw and took back: an upper-case event name and a short detail.
  using ActivityReport = std::function<void(const char* event, const std::string& detail)>;

  explicit LinuxLockdownPlatform(KeyboardGrab* grab = nullptr, XkbServerKeys* serverKeys = nullptr);
  ~LinuxLockdownPlatform() override;

  void setWindow(QWidget* window) { window_ = window; }
  void setActivityReport(ActivityReport report) { report_ = std::move(report); }
  bool guardRunning() const { return guardRunning_.load(); }

  NativeHandle InstallKeyboardHook() override;
  void RemoveKeyboardHook(NativeHandle hook) override;
  NativeHandle InstallForegroundHook() override { return nullptr; }
  void RemoveForegroundHook(NativeHandle) override {}
  // The guard: every 200 ms, while it runs, the kiosk window keeps its keyboard grab and takes
  // the front and the focus back from any other client (a focus-out does the same at once, see
  // HostWindow), and its hold on the X server beyond the focus (X11WindowGuard).
  void StartGuard(NativeHandle window) override;
  void StopGuard(NativeHandle) override;
  void PlaceWindow(NativeHandle window) override;
  // No taskbars here: the desktop-wide part of the lockdown is the X server's own key
  // actions, off while locked and back on every release that follows a lockdown. The host
  // switches them off before the toolkit connects; the release at start-up, before any
  // lockdown, leaves that alone (an earlier run's keys came back through its own helper).
  void HideTaskbars() override;
  void ShowTaskbars() override;
  PolicyRegistry& Registry() override { return noPolicies_; }

 private:
  class NoPolicies final : public PolicyRegistry {
   public:
    void SetDword(Hive, std::string_view, std::string_view, uint32_t) override {}
    void DeleteValue(Hive, std::string_view, std::string_view) override {}
  };

  void _report(const char* event, const std::string& detail) const {
    if (report_) report_(event, detail);
  }

  KeyboardGrab* grab_;
  XkbServerKeys* serverKeys_;
  ActivityReport report_;
  std::unique_ptr<X11WindowGuard> windowGuard_;
  bool serverKeysOffByLockdown_ = false;
  QPointer<QWidget> window_;
  QPointer<QTimer> guardTimer_;
  std::atomic<bool> guardRunning_{false};
  NoPolicies noPolicies_;
};

}  // namespace orv::host
