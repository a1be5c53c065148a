// The kiosk window's hold on the X server beyond the focus, while the lockdown is on: on every
// desktop, mapped, nothing of another client stacked above it, and the pointer held, so that
// the window manager's own button bindings (openbox switches the desktop on Alt+wheel) never
// fire. A loss — the window unmapped, iconified or the desktop switched — is taken back at
// once: mapped again, raised, both grabs taken again, and reported once.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orv::host {

class X11WindowGuard final : public QObject, public QAbstractNativeEventFilter {
 public:
  // What the guard saw: an upper-case event name and a short detail.
  using Report = std::function<void(const char* event, const std::string& detail)>;

  // `takeBack` raises and focuses the window and grabs the keyboard again; the guard maps
  // the window itself. The guard does nothing until start().
  X11WindowGuard(QWidget& window, std::function<void()> takeBack, Report report);
  ~X11WindowGuard() override;

  void start();
  // Lets the pointer go and stops watching.
  void stop();
  // One tick: every check above, and the pointer grab taken again.
  void check();

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  void _keepOnEveryDesktop(unsigned long window, const std::vector<unsigned long>& desktops,
                           const std::vector<unsigned long>& states, bool windowManager);
  // Whether the window was taken back.
  bool _checkDesktop(const std::vector<unsigned long>& currentDesktop);
  bool _checkMapped(unsigned long window, bool known, bool viewable);
  // `stack`: the root's children, bottom to top.
  void _lowerWindowsAbove(unsigned long window, unsigned long parent,
                          const std::vector<unsigned long>& stack);
  void _grabPointer(unsigned long window);
  void _takeBack(unsigned long window);

  QPointer<QWidget> window_;
  std::function<void()> takeBack_;
  Report report_;
  bool running_ = false;
  bool checkQueued_ = false;
  unsigned long mappedWindow_ = 0;  // the native window last seen viewable
  bool lost_ = false;               // reported as lost and not yet seen viewable again
  std::optional<long> wantedDesktop_;
  std::optional<long> seenDesktop_;
  std::set<unsigned long> reportedAbove_;
};

}  // namespace orv::host
