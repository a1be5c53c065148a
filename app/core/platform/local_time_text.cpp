#include "app/core/platform/local_time_text.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace orv {

namespace {

QDateTime local(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); }

// Floor division, so moments before 1970 keep non-negative sub-second digits.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

QString localIsoMillis(qint64 msSinceEpoch) {
  return local(msSinceEpoch).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

QString localIsoMicros(qint64 usSinceEpoch) {
  const qint64 ms = floorDiv(usSinceEpoch, 1000);
  const int micros = int(usSinceEpoch - ms * 1000);
  QString text = localIsoMillis(ms);
  if (micros != 0) text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
  return text;
}

QString localClockTime(qint64 msSinceEpoch) {
  return local(msSinceEpoch).toString(QStringLiteral("HH:mm:ss"));
}

QString localDateTimeText(qint64 msSinceEpoch) {
  const QDateTime t = local(msSinceEpoch);
  return QString::number(t.date().year()) + t.toString(QStringLiteral("-MM-dd HH:mm:ss"));
}

std::optional<qint64> parseIsoDateTimeMicros(const QString& text) {
  static const QRegularExpression re(QStringLiteral(
      R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)?)"
      R"(\s*(?:([zZ])|([+-])(\d\d)(?::?(\d\d))?)?$)"));
  const QRegularExpressionMatch m = re.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  const int hour = m.captured(4).toInt();
  const int minute = m.captured(5).toInt();
  const int second = m.captured(6).toInt();
  const QTime time(hour, minute, second);
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  // Digits past the sixth are below a microsecond and dropped.
  const QString fraction = m.captured(7).left(6).leftJustified(6, QLatin1Char('0'));
  const qint64 micros = fraction.toLongLong();

  QDateTime dt;
  if (!m.captured(8).isEmpty()) {
    dt = QDateTime(date, time, QTimeZone::utc());
  } else if (!m.captured(9).isEmpty()) {
    const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
    const int offset = sign * (m.captured(10).toInt() * 3600 + m.captured(11).toInt() * 60);
    dt = QDateTime(date, time, QTimeZone(offset));
  } else {
    dt = QDateTime(date, time);
  }
  if (!dt.isValid()) return std::nullopt;
  return dt.toMSecsSinceEpoch() * 1000 + micros;
}

}  // namespace orv
