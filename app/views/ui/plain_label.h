// The one way the views make a text label. Exam titles, URLs, server messages, e-mail
// addresses and what the student typed are shown as they are: a "<b>" or an "<img>" in them
// stays text and is never rendered (or fetched) as markup.
#pragma once

#include <QLabel>
#include <QString>

namespace orv::ui {

QLabel* plainLabel(const QString& text = QString(), QWidget* parent = nullptr);

// `text` with non-breaking spaces inside figures such as "(0.6 / 1.5 MB)", so a wrapped line
// never parts a number from its unit or from the number it is counted against.
QString keepFiguresTogether(const QString& text);

}  // namespace orv::ui
