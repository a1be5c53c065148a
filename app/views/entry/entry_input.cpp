#include "app/views/entry/entry_input.h"

#include "orv/build_settings.h"

namespace orv::entry {

QString normalizeToken(const QString& text) {
  QString t = text.trimmed();
  t.remove(QLatin1Char('\''));
  t.remove(QLatin1Char('"'));
  t.remove(QLatin1Char('`'));
  return t.toUpper();
}

std::optional<QString> urlDialogInput(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty() || t == QLatin1String("https://")) return std::nullopt;
  return t;
}

bool looksLikeDirectExamUrl(const QString& trimmed, const QStringList& directHosts) {
  if (trimmed.startsWith(QLatin1String("http://")) || trimmed.startsWith(QLatin1String("https://")))
    return true;
  for (const QString& marker : directHosts) {
    if (trimmed.contains(marker)) return true;
  }
  return false;
}

QStringList defaultDirectUrlMarkers() {
  QStringList out;
  for (std::string_view h : build::kHostsEntryDirectUrl)
    out << QString::fromUtf8(h.data(), qsizetype(h.size()));
  return out;
}

QString urlFieldHint(const QStringList& markers) {
  QString host = markers.value(0, QStringLiteral("forms.gle"));
  while (host.endsWith(QLatin1Char('/'))) host.chop(1);
  return QStringLiteral("https://") + host + QStringLiteral("/...");
}

}  // namespace orv::entry
