// Whether the student can see the application, as the host's window tells it. On Windows the
// module's view is a child of the host window and never learns of being minimised or hidden
// itself, so the host reports it through the embedding interface and this object passes it
// on to the screens.
#pragma once

#include <QObject>

namespace orv {

class AppLifecycle : public QObject {
  Q_OBJECT
 public:
  enum class State { Resumed, Paused };

  State state() const { return state_; }
  // Announces a change; the same state again is no change.
  void setState(State state) {
    if (state == state_) return;
    state_ = state;
    emit changed(state);
  }

 signals:
  void changed(orv::AppLifecycle::State state);

 private:
  State state_ = State::Resumed;
};

}  // namespace orv
