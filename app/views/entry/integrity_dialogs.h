// The dialogs of the exam environment checks, and the checks run from a screen. The exam
// screen uses the warning dialog for the same problems during an exam.
#pragma once

#include <qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/core/services/integrity_guard.h"
#include "app/views/ui/dialog_frame.h"
#include "app/views/ui/icons.h"

namespace orv {

class SecurityChannel;

namespace entry {

// The icon of each warning.
ui::Icon warningIcon(IntegrityGuard::Problem problem);

// A white dialog that a tap outside does not close: `icon` in red on a light red circle,
// `title` in dark red, `message`, and the red "Saya Mengerti & Matikan".
ui::DialogFrame* makeWarningDialog(ui::Icon icon, const QString& message, const QString& title);
// "Mode Jangan Ganggu (DND)": "Lewati" closes; "Buka Akses DND" is left to the caller.
ui::DialogFrame* makeDndPermissionDialog();

// Shown over the overlay stack that holds `screen`; completes when closed (at once when
// `screen` is gone or not in a stack).
QCoro::Task<> showWarningDialog(QPointer<QWidget> screen, ui::Icon icon, QString message,
                                QString title);
QCoro::Task<> showDndPermissionDialog(QPointer<QWidget> screen, SecurityChannel& channel);

// The environment checks with their dialogs on `screen`; with a monitor, its checks too.
QCoro::Task<bool> verifyExamEnvironment(QPointer<QWidget> screen, SecurityChannel& channel,
                                        EnvironmentMonitor* monitor = nullptr);
// The same over other queries (tests reach the checks the channel always passes).
QCoro::Task<bool> verifyExamEnvironment(QPointer<QWidget> screen, IntegrityGuard::Queries queries,
                                        SecurityChannel& channel,
                                        IntegrityGuard::EnvironmentQueries environment = {});

}  // namespace entry
}  // namespace orv
