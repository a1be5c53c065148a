// The module's entry point: prepares the process-wide services in their fixed order, then
// shows the home page of the root.
#pragma once

#include <qcorotask.h>
#include <QString>
#include <QStringList>
#include <optional>

namespace orv {

class AppRoot;
class OrvExamBrowserApp;

// Runs start-up over `root` and shows `app`'s home page; completes once it is shown.
// `root` must outlive the task; `app` may be deleted meanwhile (start-up then stops).
QCoro::Task<> main(AppRoot& root, OrvExamBrowserApp& app, QStringList arguments);

// The exam token of "--token=<t>" or "--token <t>" (first match, trimmed), or none.
std::optional<QString> _parseInitialToken(const QStringList& arguments);

// Stops the siren (a failure there is ignored) and ends the application through the
// security channel, with the proctor override when asked.
// The start-up steps put off until the entry screen's first frame: the web engine and its
// warm-up, the proctor's exit-lock poll, and (a little later) the audio players.
void _startAfterFirstFrame(AppRoot& root);

QCoro::Task<> _performDesktopEmergencyExit(AppRoot& root, bool emergencyOverride = false);

}  // namespace orv
