// A Material 3 dialog: a title row with an icon on a tinted round field, the content, and a
// right-aligned row of buttons. Shown over a scrim by OverlayStack::showDialog; done()
// closes it with a result.
#pragma once

#include <QVariant>
#include <QWidget>
#include <optional>

#include "app/views/ui/icons.h"
#include "app/views/ui/theme.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace orv::ui {

class MaterialButton;

class DialogFrame : public QWidget {
  Q_OBJECT
 public:
  explicit DialogFrame(QWidget* parent = nullptr);

  // The title row; without an icon the title stands alone.
  void setTitle(const QString& title, std::optional<Icon> icon = std::nullopt,
                QColor iconColor = color(colors::kPrimary),
                QColor titleColor = color(colors::kOnSurface));
  // A wrapped body text in the content area; returns the label.
  QLabel* addMessage(const QString& text);
  QVBoxLayout* content() const { return content_; }

  // Adds a button to the button row (left to right). With a `result`, a click closes the
  // dialog with it; without one the caller connects the button itself. The last button added
  // is the default one unless another is set.
  MaterialButton* addButton(MaterialButton* button, std::optional<QVariant> result);
  // The button Enter presses when the focus is on no other control that takes Enter.
  void setDefaultButton(MaterialButton* button) { default_ = button; }
  MaterialButton* defaultButton() const { return default_; }
  // Presses the default button when it is shown and enabled; whether it did.
  bool pressDefault();
  QHBoxLayout* buttonRow() const { return buttons_; }

  QLabel* titleLabel() const { return title_; }

  // Closes the dialog with `result` (its OverlayStack completes the awaited showDialog).
  void done(const QVariant& result = {});

  void setPreferredWidth(int width) { preferredWidth_ = width; }
  int preferredWidth() const { return preferredWidth_; }

 signals:
  void finished(const QVariant& result);

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Presses on the dialog itself never reach the scrim behind it.
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* titleRow_;
  QLabel* titleIcon_;
  QLabel* title_;
  QVBoxLayout* content_;
  QHBoxLayout* buttons_;
  MaterialButton* default_ = nullptr;
  int preferredWidth_ = 440;
  bool done_ = false;
};

}  // namespace orv::ui
