// Material 3 buttons that paint themselves: filled, outlined, tonal pill, text and round
// icon buttons, each with hover, pressed, keyboard-focus and disabled states.
#pragma once

#include <QAbstractButton>
#include <QTimer>
#include <QToolButton>
#include <optional>

#include "app/views/ui/icons.h"
#include "app/views/ui/theme.h"

namespace orv::ui {

// Enter presses a focused button as Space does, so every screen works by keyboard alone.
// Returns whether the key was Enter.
bool pressOnEnter(QAbstractButton& button, QKeyEvent& event);

class MaterialButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Style { Filled, Outlined, Pill, Text, RoundIcon };

  MaterialButton(Style style, const QString& text, std::optional<Icon> icon, QColor accent,
                 QWidget* parent = nullptr);

  Style style() const { return style_; }
  QColor accent() const { return accent_; }
  void setAccent(const QColor& accent);
  void setGlyph(std::optional<Icon> icon);
  // A filled button that stays readable in its accent while disabled, for a control whose
  // refusal is the message (the exit dialog's locked button on its dark card).
  void setShownWhileDisabled(bool shown);
  std::optional<Icon> glyph() const { return glyph_; }
  // 36 pixels high instead of 52, for bars that must not grow when it appears.
  void setCompact(bool compact);
  // Working: a small turning arc in the content colour takes the icon's place.
  void setBusy(bool busy);
  bool isBusy() const { return busyTimer_.isActive(); }
  // The focus ring shows only when the focus came from the keyboard.
  bool showsFocusRing() const { return hasFocus() && keyboardFocus_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  int height_() const;
  int iconSize_() const;
  int padding_() const;
  QColor contentColor_() const;

  Style style_;
  bool shownWhileDisabled_ = false;
  std::optional<Icon> glyph_;
  QColor accent_;
  bool keyboardFocus_ = false;
  bool compact_ = false;
  QTimer busyTimer_;
  int busyPhase_ = 0;
};

// The main action of a screen: white on the accent (dark navy unless told otherwise).
class FilledButton : public MaterialButton {
  Q_OBJECT
 public:
  explicit FilledButton(const QString& text, std::optional<Icon> icon = std::nullopt,
                        QColor accent = color(colors::kNavy), QWidget* parent = nullptr)
      : MaterialButton(Style::Filled, text, icon, std::move(accent), parent) {}
};

// A secondary action: accent outline and text on the surface.
class OutlinedButton : public MaterialButton {
  Q_OBJECT
 public:
  explicit OutlinedButton(const QString& text, std::optional<Icon> icon = std::nullopt,
                          QColor accent = color(colors::kNavy), QWidget* parent = nullptr)
      : MaterialButton(Style::Outlined, text, icon, std::move(accent), parent) {}
};

// A small, fully rounded button on a light tint of its accent.
class PillButton : public MaterialButton {
  Q_OBJECT
 public:
  explicit PillButton(const QString& text, std::optional<Icon> icon = std::nullopt,
                      QColor accent = color(colors::kBlue), QWidget* parent = nullptr)
      : MaterialButton(Style::Pill, text, icon, std::move(accent), parent) {}
};

// A low-emphasis action in dialogs ("Batal").
class TextButton : public MaterialButton {
  Q_OBJECT
 public:
  explicit TextButton(const QString& text, std::optional<Icon> icon = std::nullopt,
                      QColor accent = color(colors::kNeutralAction), QWidget* parent = nullptr)
      : MaterialButton(Style::Text, text, icon, std::move(accent), parent) {}
};

// A circular icon-only button on a light tint; the tooltip names the action.
class RoundIconButton : public MaterialButton {
  Q_OBJECT
 public:
  RoundIconButton(Icon icon, QColor accent, const QString& toolTip, QWidget* parent = nullptr)
      : MaterialButton(Style::RoundIcon, QString(), icon, std::move(accent), parent) {
    setToolTip(toolTip);
    setAccessibleName(toolTip);
  }
};

// A button of a dark bar: a rounded box with a fill that brightens under the mouse, a thin
// border when it has one, and the focus colour's ring while the keyboard's focus is on it;
// its icon, and its text beside the icon when it has one. Drawn by itself: a style sheet would
// put the button, and the screen's first show, through the style sheet engine.
class BarButton : public QToolButton {
  Q_OBJECT
 public:
  struct Look {
    QColor fill;       // none: transparent
    QColor hoverFill;  // under the mouse
    QColor border;     // none: no border
    int radius = 0;
    QColor text;
  };
  explicit BarButton(const Look& look, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Look look_;
};

// A 40-pixel white icon button for dark bars, with a faint hover circle; the tooltip names
// the action. Only Tab gives it the focus.
BarButton* makeBarIconButton(Icon icon, const QString& toolTip);
// The same with `icon` as drawn (its disabled form included).
BarButton* makeBarIconButton(const QIcon& icon, const QString& toolTip);

}  // namespace orv::ui
