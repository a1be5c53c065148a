// What assistive technology and the keyboard see of a screen: the controls Tab reaches, in
// the order it reaches them, and the name each one announces.
#pragma once

#include <QAccessible>
#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <vector>

namespace orv::test {

inline QString accessibleName(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Name).trimmed() : QString();
}

inline bool takesTabFocus(const QWidget* w) {
  return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

// Every control under `root` that Tab can reach and that has no name to announce.
inline QStringList unnamedControls(QWidget* root) {
  QStringList out;
  for (QWidget* w : root->findChildren<QWidget*>())
    if (takesTabFocus(w) && accessibleName(w).isEmpty())
      out << QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" at ") +
                 QString::number(w->mapTo(root, QPoint(0, 0)).x()) + ',' +
                 QString::number(w->mapTo(root, QPoint(0, 0)).y());
  return out;
}

// The controls Tab visits from the one that has focus, until it comes back round (at most
// `limit` presses), as real key presses.
inline std::vector<QWidget*> tabCycle(int limit = 40) {
  std::vector<QWidget*> seen;
  QWidget* first = QApplication::focusWidget();
  if (!first) return seen;
  seen.push_back(first);
  for (int i = 0; i < limit; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    if (!now || now == first) break;
    seen.push_back(now);
  }
  return seen;
}

}  // namespace orv::test
