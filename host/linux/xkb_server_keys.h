// The X server's own key actions — VT switching (Ctrl+Alt+F1…F12), the zap
// (Ctrl+Alt+Backspace) and the keypad's grab-breaking and video-mode actions — switched off
// while the lockdown is on.
//
// The switching is done by a helper process forked before anything else: it keeps the
// original actions and puts them back when told, or as soon as the host's end of their
// socket closes. So the actions come back on every way out of the host, a crash or a kill
// included, without the host's own exit paths having to reach the X server.
#pragma once

#include <memory>

namespace orv::host {

class XkbServerKeys {
 public:
  // Forks the helper. Call it while the process has one thread (first thing in main).
  // Null when no helper can be started; the lockdown then leaves the server keys alone.
  static std::unique_ptr<XkbServerKeys> Start();
  // Closing the socket makes the helper restore the actions and end.
  ~XkbServerKeys();

  XkbServerKeys(const XkbServerKeys&) = delete;
  XkbServerKeys& operator=(const XkbServerKeys&) = delete;

  // Both wait (briefly) for the helper's answer. Off is false when the server has no XKB or
  // the display cannot be opened. Repeating either is harmless.
  bool SwitchOff();
  void Restore();
  // Asks for the switch-off and returns at once, so the host goes on while the helper talks to
  // the X server; the next SwitchOff or Restore takes that answer first.
  void RequestSwitchOff();

 private:
  explicit XkbServerKeys(int socket) : socket_(socket) {}
  bool ask(char request);
  bool send(char request);
  bool awaitAnswer();

  int socket_;
  bool offRequested_ = false;  // a switch-off sent whose answer is not read yet
};

}  // namespace orv::host
