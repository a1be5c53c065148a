// The bar above the exam page: back, reload, text size, Google account on the left; battery
// and clock in the centre; the exit button on the right (labelled from 600 units wide).
// It holds no state: it redraws from the exam screen whenever that changes.
#pragma once

#include <qcorotask.h>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/views/ui/icons.h"

class QLabel;
class QToolButton;

namespace orv {
class ExamWebView;
namespace ui {
class PopupMenu;
}
}  // namespace orv

namespace orv::exam {

inline constexpr int kMinTextZoom = 85;
inline constexpr int kMaxTextZoom = 150;
inline constexpr int kResetTextZoom = 100;
inline constexpr int kLabelledExitMinWidth = 600;

// The zoom after adding `delta`, kept within 85..150.
int adjustedTextZoom(int current, int delta);
// "HH:MM", 24 hours, leading zeros.
QString clockText(const QTime& time);
// The three text-size menu items at zoom `percent`.
QStringList textSizeMenuTexts(int percent);

struct BatteryLook {
  ui::Icon icon;
  QColor color;
};
BatteryLook batteryLook(int level);

class ExamTopBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 48;
  // The status chip and the labelled exit, centred in the bar.
  static constexpr int kChipHeight = 34;

  explicit ExamTopBar(ExamWebView& screen, QWidget* parent = nullptr);

  // Loads the fonts only this bar uses and draws its kinds of text once, so that the first
  // exam screen finds their font engines, fallbacks and glyphs ready. For idle time: the
  // clock's monospaced font is a system font, found and opened through fontconfig.
  static void warmUpFonts();

  void refresh();

  QToolButton* backButton() const { return back_; }
  QToolButton* reloadButton() const { return reload_; }
  QToolButton* textSizeButton() const { return textSize_; }
  QToolButton* googleButton() const { return google_; }
  QWidget* labelledExit() const { return exitLabelled_; }
  QToolButton* iconExit() const { return exitIcon_; }
  QLabel* batteryText() const { return batteryText_; }
  ui::IconLabel* batteryIcon() const { return batteryIcon_; }
  QLabel* clockLabel() const { return clock_; }

  // The menus, drawn in the window under their buttons, with the items as they are now;
  // each completes when the menu has closed and its choice (if any) has been carried out.
  QCoro::Task<> openTextSizeMenu();
  QCoro::Task<> openGoogleMenu();
  ui::PopupMenu* buildTextSizeMenu() const;
  ui::PopupMenu* buildGoogleMenu() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QToolButton* toolButton(ui::Icon icon, const QString& tip);
  // Shows `menu` under `anchor`; the chosen value, invalid when none (or the bar is gone).
  QCoro::Task<QVariant> showMenu(ui::PopupMenu* menu, QWidget* anchor);

  ExamWebView& screen_;
  QToolButton* back_;
  QToolButton* reload_;
  QToolButton* textSize_;
  QToolButton* google_;
  ui::IconLabel* batteryIcon_;
  QLabel* batteryText_;
  QLabel* clock_;
  QWidget* exitLabelled_;
  QToolButton* exitIcon_;
};

}  // namespace orv::exam
