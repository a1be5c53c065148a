#include "app/views/ui/plain_label.h"

#include <QRegularExpression>

namespace orv::ui {

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QString keepFiguresTogether(const QString& text) {
  static const QRegularExpression slash(QStringLiteral("(\\d)\\s+/\\s+(\\d)"));
  static const QRegularExpression unit(QStringLiteral("(\\d)\\s+([KMG]B)\\b"));
  QString out = text;
  out.replace(slash, QStringLiteral("\\1\u00A0/\u00A0\\2"));
  out.replace(unit, QStringLiteral("\\1\u00A0\\2"));
  return out;
}

}  // namespace orv::ui
