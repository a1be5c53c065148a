// The input rules of the entry screen, as plain functions.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace orv::entry {

// The token dialog's text: trimmed, without ' " and ` characters, upper case.
QString normalizeToken(const QString& text);

// The URL dialog's text, trimmed; none when it is empty or only the prefilled "https://".
std::optional<QString> urlDialogInput(const QString& text);

// Whether the start flow shows "opening the exam sheet" rather than "processing the code":
// an http(s) link, or a text naming one of `directHosts` (each already followed by "/" where
// the host alone would be too loose).
bool looksLikeDirectExamUrl(const QString& trimmed, const QStringList& directHosts);

// The markers of that classification (a build setting): Google Forms short links, Google
// Docs, Microsoft Forms, Wayground and Quizizz.
QStringList defaultDirectUrlMarkers();
// The URL field's hint: a Google Forms short link made from the first marker.
QString urlFieldHint(const QStringList& markers);

}  // namespace orv::entry
