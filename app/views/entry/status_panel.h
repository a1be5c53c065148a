// The card "Status Keamanan PC / Laptop": seven round status chips for the PC's protections,
// each with its mark and a tap that opens its dialog.
#pragma once

#include <QAbstractButton>
#include <QString>
#include <functional>
#include <vector>

#include "app/views/ui/card.h"
#include "app/views/ui/icons.h"

namespace orv::entry {

inline const QString kMarkOk = QStringLiteral("✅");
inline const QString kMarkFailed = QStringLiteral("❌");
inline const QString kMarkWarning = QStringLiteral("⚠️");
inline const QString kMarkNone = QStringLiteral("⚪");

// A 44-pixel circle with the icon in dark navy on a light grey-blue field, the mark at its
// upper right, the label below in one line (elided when too long).
class PermissionChip : public QAbstractButton {
  Q_OBJECT
 public:
  PermissionChip(ui::Icon icon, const QString& label, const QString& mark,
                 QWidget* parent = nullptr);

  QString label() const { return text(); }
  QString mark() const { return mark_; }
  void setMark(const QString& mark);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  ui::Icon icon_;
  QString mark_;
  bool hovered_ = false;
};

PermissionChip* _buildPermissionChipItem(ui::Icon icon, const QString& label,
                                         std::function<void()> onTap, const QString& mark);

// The marks the panel shows.
struct PanelState {
  bool singleDisplay = true;
  bool webEnvironmentReady = false;
  bool googleSignedIn = false;
};

struct PanelActions {
  std::function<void()> kiosk, keyboard, taskManager, display, edge, google, virtualMachine;
};

class StatusPanel : public ui::Card {
  Q_OBJECT
 public:
  explicit StatusPanel(PanelActions actions, QWidget* parent = nullptr);

  // Rebuilds the marks of the chips.
  void setState(const PanelState& state);
  // The environment monitor's answer comes once, on its own.
  void setVirtualMachineMark(const QString& mark);
  const std::vector<PermissionChip*>& chips() const { return chips_; }
  PermissionChip* chip(const QString& label) const;

 private:
  std::vector<PermissionChip*> chips_;
};

}  // namespace orv::entry
