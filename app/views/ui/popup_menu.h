// A menu drawn inside the kiosk window: a card of rows (a header line, dividers, items with
// an icon), shown by OverlayStack::showMenu next to the control that opened it. Choosing an
// item closes it with the item's value. Keyboard: Up/Down (and Tab) move between items,
// Return, Enter or Space chooses, Escape closes without a choice.
//
//   auto* menu = new ui::PopupMenu;
//   menu->addItem(ui::Icon::Login, navy, QStringLiteral("Login"), QStringLiteral("login"));
//   const QVariant chosen = co_await stack->showMenu(menu, anchorRect);
#pragma once

#include <QFrame>
#include <QList>
#include <QVariant>

#include "app/views/ui/icons.h"

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace orv::ui {

class PopupMenu : public QFrame {
  Q_OBJECT
 public:
  explicit PopupMenu(QWidget* parent = nullptr);

  // A line that cannot be chosen.
  QLabel* addHeader(const QString& text, const QColor& color, bool bold);
  void addSeparator();
  QAbstractButton* addItem(Icon icon, const QColor& iconColor, const QString& text, QVariant value);

  const QList<QAbstractButton*>& items() const { return items_; }
  QStringList itemTexts() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void choose(const QVariant& value);

  QVBoxLayout* rows_;
  QList<QAbstractButton*> items_;
};

}  // namespace orv::ui
