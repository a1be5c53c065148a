// The application-wide emergency key handler: it sees every key event of the process
// before any screen. Both chord letters with Ctrl+Alt+Shift end the application with the
// proctor override; with Ctrl alone they end it unless the no-code exits are closed (the
// proctor's lock, a coded exam: ExitGuard); Alt+F4 and Alt+Tab never reach a screen.
#pragma once

#include <QObject>
#include <QSet>
#include <functional>

namespace orv {

// Refuse: consumed, and written down as a refused exit.
enum class EmergencyKeyAction { Pass, Consume, Refuse, Exit, ExitWithOverride };

// The decision for one key-down: `key` is the event's key, `held` the logical keys held
// down besides it, `modifiers` the keyboard's modifier state.
EmergencyKeyAction decideEmergencyKey(int key, Qt::KeyboardModifiers modifiers,
                                      const QSet<int>& held, QChar chordLetter1, QChar chordLetter2,
                                      bool exitClosed);

class EmergencyKeyHandler : public QObject {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<bool()> exitClosed;
    // Started without waiting: the handler returns at once.
    std::function<void(bool emergencyOverride)> performEmergencyExit;
    std::function<void()> exitRefused;
  };

  EmergencyKeyHandler(QChar chordLetter1, QChar chordLetter2, Callbacks callbacks,
                      QObject* parent = nullptr);
  ~EmergencyKeyHandler() override;

  // Installs the handler on the application, in front of every filter installed before.
  void install();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QChar letter1_;
  QChar letter2_;
  Callbacks callbacks_;
  // The keyboard's held logical keys, as the key events report them.
  QSet<int> held_;
  bool installed_ = false;
};

}  // namespace orv
