// The entry screen's dialogs of the environment monitor: the programs to close before an
// exam, the virtual machine row of the status panel and its info dialog.
#pragma once

#include <qcorotask.h>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "app/core/services/environment_monitor.h"
#include "app/views/ui/dialog_frame.h"
#include "app/views/ui/icons.h"

namespace orv::entry {

class StatusPanel;

namespace glyph {
inline constexpr ui::Icon DeveloperBoard = ui::Icon(0xe30d);
inline constexpr ui::Icon ScreenShare = ui::Icon(0xe0e2);
}  // namespace glyph

inline constexpr char kResultCheckAgain[] = "check-again";  // "Periksa lagi"

// "PROGRAM TERLARANG AKTIF!!": names each program; "Batal" (invalid result) or "Periksa lagi"
// (kResultCheckAgain). A tap outside does not close it.
ui::DialogFrame* makeProhibitedProgramsDialog(const QStringList& programs);
// Shown over the screen's overlay stack; true for "Periksa lagi" (false when `screen` is gone).
QCoro::Task<bool> showProhibitedProgramsDialog(QPointer<QWidget> screen, QStringList programs);

// The status panel's mark: ✅ on a physical PC, ⚠️ on a virtual machine the build lets
// through, ❌ on one it refuses.
QString virtualMachineMark(const EnvironmentFinding& finding, bool refused);
// "7. Deteksi Mesin Virtual" with the finding and what the build does with it.
ui::DialogFrame* makeVirtualMachineDialog(const EnvironmentFinding& finding, bool refused);

// Asks the monitor and sets the panel's mark.
QCoro::Task<> refreshVirtualMachineRow(QPointer<StatusPanel> panel, EnvironmentMonitor& monitor);
// The info dialog over `screen`, with the monitor's answer.
QCoro::Task<> showVirtualMachineDialog(QPointer<QWidget> screen, EnvironmentMonitor& monitor);

}  // namespace orv::entry
