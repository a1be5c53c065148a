// A window holding an overlay stack over a plain home page, for tests of dialogs that open
// over whatever screen asked for them.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "app/views/ui/overlay_stack.h"

namespace orv::test {

// A scrim ignores presses for a moment after its dialog or menu opens (the second press of a
// double-click): a test's tap beside a layer waits that out first.
inline void waitOutScrimGuard() {
  QTest::qWait(int(ui::OverlayStack::kScrimPressGuard.count()) + 50);
}

class OverlayWindow {
 public:
  // Shows the window and waits until it is on screen.
  [[nodiscard]] bool show(QSize size = {1024, 720}) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    stack = new ui::OverlayStack(window.get());
    layout->addWidget(stack);
    home = new QLabel(QStringLiteral("screen"));
    stack->setHome(home);
    window->show();
    return QTest::qWaitForWindowExposed(window.get());
  }
  // A press at the window's corner, on whatever lies there (the scrim behind a dialog).
  void tapOutside() const {
    waitOutScrimGuard();
    const QPoint corner(4, 4);
    QWidget* target = window->childAt(corner);
    if (!target) target = window.get();
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window.get(), corner));
  }
  QString noticeText() const {
    return stack && stack->currentNotice() ? stack->currentNotice()->text() : QString();
  }
  QColor noticeColor() const {
    return stack && stack->currentNotice() ? stack->currentNotice()->background() : QColor();
  }

  std::unique_ptr<QWidget> window;
  QPointer<ui::OverlayStack> stack;
  QPointer<QWidget> home;
};

}  // namespace orv::test
