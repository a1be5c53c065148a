#include "app/main/emergency_key_handler.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace orv {

namespace {

int letterKey(QChar letter) { return Qt::Key_A + (letter.toUpper().unicode() - 'A'); }

}  // namespace

EmergencyKeyAction decideEmergencyKey(int key, Qt::KeyboardModifiers modifiers,
                                      const QSet<int>& held, QChar chordLetter1, QChar chordLetter2,
                                      bool exitClosed) {
  const int k1 = letterKey(chordLetter1);
  const int k2 = letterKey(chordLetter2);
  auto isHeld = [&](int letter) { return key == letter || held.contains(letter); };
  const bool letters = isHeld(k1) && isHeld(k2);
  const bool ctrl = modifiers & Qt::ControlModifier;
  const bool alt = modifiers & Qt::AltModifier;
  const bool shift = modifiers & Qt::ShiftModifier;

  if (ctrl && alt && shift && letters) return EmergencyKeyAction::ExitWithOverride;
  // With Shift, Tab arrives as Backtab.
  if (alt && (key == Qt::Key_F4 || key == Qt::Key_Tab || key == Qt::Key_Backtab))
    return EmergencyKeyAction::Consume;
  if (ctrl && letters) return exitClosed ? EmergencyKeyAction::Refuse : EmergencyKeyAction::Exit;
  return EmergencyKeyAction::Pass;
}

EmergencyKeyHandler::EmergencyKeyHandler(QChar chordLetter1, QChar chordLetter2,
                                         Callbacks callbacks, QObject* parent)
    : QObject(parent),
      letter1_(chordLetter1),
      letter2_(chordLetter2),
      callbacks_(std::move(callbacks)) {}

EmergencyKeyHandler::~EmergencyKeyHandler() {
  if (installed_ && QCoreApplication::instance())
    QCoreApplication::instance()->removeEventFilter(this);
}

void EmergencyKeyHandler::install() {
  if (!QCoreApplication::instance()) return;
  // Installing again moves a filter to the front: the one installed last sees events first.
  QCoreApplication::instance()->installEventFilter(this);
  installed_ = true;
}

bool EmergencyKeyHandler::eventFilter(QObject*, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // Repeats are neither examined nor consumed.
  if (key->isAutoRepeat()) return false;
  if (type == QEvent::KeyRelease) {
    held_.remove(key->key());
    return false;
  }
  const QSet<int> heldBefore = held_;
  held_.insert(key->key());
  const EmergencyKeyAction action =
      decideEmergencyKey(key->key(), key->modifiers(), heldBefore, letter1_, letter2_,
                         callbacks_.exitClosed ? callbacks_.exitClosed() : false);
  switch (action) {
    case EmergencyKeyAction::Pass:
      return false;
    case EmergencyKeyAction::Consume:
      return true;
    case EmergencyKeyAction::Refuse:
      if (callbacks_.exitRefused) callbacks_.exitRefused();
      return true;
    case EmergencyKeyAction::Exit:
    case EmergencyKeyAction::ExitWithOverride:
      if (callbacks_.performEmergencyExit)
        callbacks_.performEmergencyExit(action == EmergencyKeyAction::ExitWithOverride);
      return true;
  }
  return false;
}

}  // namespace orv
