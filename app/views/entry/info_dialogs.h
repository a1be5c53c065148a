// The entry screen's informational and confirming dialogs. Each builder returns a fresh
// DialogFrame for OverlayStack::showDialog; the results are noted per builder.
#pragma once

#include <QChar>
#include <QColor>
#include <QString>

#include "app/views/ui/dialog_frame.h"

namespace orv::entry {

// Results of dialogs with more than one way out.
inline constexpr char kResultReport[] = "report";  // "Lapor Kendala"
inline constexpr char kResultHome[] = "home";      // "KEMBALI KE BERANDA"
inline constexpr char kResultExit[] = "exit";      // "Keluar"

// Title with icon, a bold status line, an explanation and one dark navy "Tutup".
ui::DialogFrame* makeInfoDialog(const QString& title, ui::Icon icon, const QColor& iconColor,
                                const QString& statusLine, const QColor& statusColor,
                                const QString& explanation);

// The four protection dialogs of the status panel. The kiosk text names the emergency chord.
ui::DialogFrame* makeKioskDialog(QChar chordLetter1, QChar chordLetter2);
ui::DialogFrame* makeKeyboardHookDialog();
ui::DialogFrame* makeTaskManagerDialog();
ui::DialogFrame* makeDisplayDialog(bool singleDisplay);

// Shown instead of an entry dialog while a second display is connected ("Mengerti").
ui::DialogFrame* makeMultiDisplayDialog();

// A failure of the start flow: result kResultReport or kResultHome.
// What a student reads when the start flow failed for a reason of the system; the reason
// itself goes to the error log.
QString systemErrorText();

ui::DialogFrame* makeNotificationAlert(const QColor& color, ui::Icon icon, const QString& message,
                                       const QString& title);

// The exit flow: the refusal while the proctor locks the exit ("Mengerti"), and the
// confirmation (result kResultExit for "Keluar").
ui::DialogFrame* makeExitLockedDialog();
ui::DialogFrame* makeExitConfirmDialog();

}  // namespace orv::entry
