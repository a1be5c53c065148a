// Readable GoogleTest failure output for Qt texts (otherwise printed as raw UTF-16 bytes).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <ostream>

QT_BEGIN_NAMESPACE
// Also lets a QString follow `<<` in a GoogleTest failure message.
inline std::ostream& operator<<(std::ostream& os, const QString& s) {
  return os << s.toStdString();
}
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '[' << l.join(", ").toStdString() << ']';
}
QT_END_NAMESPACE
