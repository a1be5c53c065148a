// The local date-time texts the diagnostics files and reports use, and the ISO 8601 reader
// for reading them back. Times are milliseconds or microseconds since 1970-01-01 UTC.
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace orv {

// YYYY-MM-DDTHH:MM:SS.mmm in local time.
QString localIsoMillis(qint64 msSinceEpoch);
// YYYY-MM-DDTHH:MM:SS.mmmuuu in local time; the three microsecond digits are left out when
// they are all zero.
QString localIsoMicros(qint64 usSinceEpoch);
// HH:MM:SS in local time.
QString localClockTime(qint64 msSinceEpoch);
// YYYY-MM-DD HH:MM:SS in local time, the year as its plain number.
QString localDateTimeText(qint64 msSinceEpoch);

// Reads an ISO 8601 date or date-time ("2026-01-05", "2026-01-05T08:30:00.123456",
// "2026-01-05 08:30", with or without "Z" or a ±HH:MM offset; without one it is local time).
// Microseconds since the epoch, or nothing when the text is not such a date.
std::optional<qint64> parseIsoDateTimeMicros(const QString& text);

}  // namespace orv
