// Whole-file writes that a crash can never leave half done: the bytes go to a temporary
// file beside the target, which then replaces it in one rename. A reader sees either the
// old content or the new, never a mixture. No write follows a link: the temporary is always
// a new file (never an existing name or link), a target that is a link is refused, and the
// rename replaces the target's name, so a planted hard link's other names are left alone.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace orv {

// Creates the target's folder when missing. Returns the failure's text, or nothing on success.
// Every file the module writes goes through here.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes);

struct FileReadResult {
  bool exists = false;
  QByteArray bytes;
  std::optional<QString> error;  // set when the file exists but could not be read
};
FileReadResult readWholeFile(const QString& path);

}  // namespace orv
