// What a program file says it is: the ProductName strings of its version resource. Windows
// reads them through the system's version API; other platforms (which check the same
// downloads) through the project's own bounded PE reader.
#pragma once

#include <QString>
#include <QStringList>

namespace orv {

struct ProductNameRead {
  QStringList names;  // one per string table, in file order; empty when none could be read
  QString error;      // why not, for the log
};

ProductNameRead readProductNames(const QString& path);

// Whether a file's names pass: at least one, and every one of them in `accepted`, compared
// trimmed and ignoring case. A second string table cannot carry a name past the check.
bool productNamesAccepted(const QStringList& found, const QStringList& accepted);

}  // namespace orv
