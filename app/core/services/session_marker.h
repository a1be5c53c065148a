// The active-session marker in the machine-wide folder: present while an exam is open in
// the exam screen, so software on the PC can tell an interrupted exam (marker left, no
// current override) from one that ended properly. Written at opening, deleted on a proper
// exit; a failure is one line in the error log (type kMachineFolderErrorType) and the exam
// goes on.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include "app/core/platform/paths.h"

namespace orv {

// The error type of a write to the machine-wide folder that failed.
inline constexpr char kMachineFolderErrorType[] = "MACHINE_FOLDER_WRITE";

// {"code":"...","updated_at":N}: compact, no trailing newline.
QByteArray sessionMarkerText(const QString& code, qint64 updatedAtMs);

// Creates the folder with its parents and replaces the file. False on any failure.
bool writeSessionMarker(const AppPaths& paths, const QString& code, qint64 nowMs);
// The same on a worker thread: the file is flushed to disk, which can take long while other
// programs write, and the UI thread does not wait for that. The result is the write's.
QFuture<bool> writeSessionMarkerInBackground(const AppPaths& paths, const QString& code,
                                             qint64 nowMs);
// Deletes the marker when it exists. False only when it exists and cannot be deleted.
bool removeSessionMarker(const AppPaths& paths);
QString sessionMarkerPath(const AppPaths& paths);

}  // namespace orv
