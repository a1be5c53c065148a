#include "app/views/ui/theme.h"

#include <QApplication>
#include <QDebug>
#include <QFontDatabase>
#include <QRawFont>
#include <QResource>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <iterator>

#include "app/views/ui/icons.h"

namespace orv::ui {

QColor withAlpha(QRgb c, qreal alpha) { return withAlpha(QColor(c), alpha); }

QColor withAlpha(const QColor& c, qreal alpha) {
  QColor out = c;
  out.setAlphaF(qBound(0.0, alpha, 1.0));
  return out;
}

QColor tint(const QColor& c, qreal strength) {
  const qreal s = qBound(0.0, strength, 1.0);
  return QColor::fromRgbF(1.0 - (1.0 - c.redF()) * s, 1.0 - (1.0 - c.greenF()) * s,
                          1.0 - (1.0 - c.blueF()) * s);
}

QFont textFont(int pixelSize, QFont::Weight weight, qreal letterSpacing) {
  QFont f(QString::fromLatin1(kFontFamily));
  f.setPixelSize(pixelSize);
  f.setWeight(weight);
  if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

QFont textFont(TextRole role) {
  switch (role) {
    case TextRole::Display:
      return textFont(32, QFont::Black, 0.5);
    case TextRole::Headline:
      return textFont(24, QFont::Bold);
    case TextRole::Title:
      return textFont(20, QFont::Medium);
    case TextRole::TitleSmall:
      return textFont(16, QFont::Medium);
    case TextRole::Body:
      return textFont(15);
    case TextRole::BodySmall:
      return textFont(13);
    case TextRole::Label:
      return textFont(14, QFont::Medium, 0.3);
    case TextRole::LabelSmall:
      return textFont(12, QFont::Medium, 0.2);
    case TextRole::Overline:
      return textFont(12, QFont::Bold, 1.5);
  }
  return textFont(15);
}

QPalette palette() {
  using namespace colors;
  QPalette p;
  p.setColor(QPalette::Window, color(kBackground));
  p.setColor(QPalette::WindowText, color(kOnSurface));
  p.setColor(QPalette::Base, color(kSurface));
  p.setColor(QPalette::AlternateBase, color(kSurfaceContainer));
  p.setColor(QPalette::Text, color(kOnSurface));
  p.setColor(QPalette::PlaceholderText, color(kOnSurfaceVariant));
  p.setColor(QPalette::Button, color(kSurface));
  p.setColor(QPalette::ButtonText, color(kPrimary));
  p.setColor(QPalette::Highlight, color(kPrimary));
  p.setColor(QPalette::HighlightedText, color(kOnPrimary));
  p.setColor(QPalette::ToolTipBase, color(kNavy));
  p.setColor(QPalette::ToolTipText, color(kOnPrimary));
  p.setColor(QPalette::Link, color(kBlue));
  p.setColor(QPalette::Mid, color(kOutlineVariant));
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, withAlpha(kOnSurface, 0.38));
  }
  return p;
}

namespace {

// The Roboto faces embedded in the module: the weights the screens draw (400, 500, 700, 900).
constexpr const char* kEmbeddedStyles[] = {"Regular", "Medium", "Bold", "Black"};

QString hex(QRgb c) { return QColor(c).name(); }

QString scrollBarRules() {
  using namespace colors;
  return QStringLiteral(R"(
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; }
QScrollBar::handle:vertical:hover { background: %2; }
QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page {
  background: none; height: 0; width: 0;
}
)")
      .arg(hex(kOutlineVariant), hex(kOutline));
}

}  // namespace

void setTextColor(QWidget* widget, const QColor& c) {
  QPalette p = widget->palette();
  p.setColor(QPalette::WindowText, c);
  p.setColor(QPalette::Text, c);
  widget->setPalette(p);
}

void styleTextField(QWidget* field, const QString& extraRules) {
  using namespace colors;
  field->setStyleSheet(QStringLiteral(R"(
QLineEdit, QPlainTextEdit, QTextEdit {
  background: %1; color: %2; border: 1px solid %3; border-radius: 12px;
  padding: 10px 14px; font-family: Roboto; font-size: 15px;
  selection-background-color: %4; selection-color: %5;
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border: 2px solid %4; padding: 9px 13px; }
QLineEdit:disabled { color: %6; background: %7; }
)")
                           .arg(hex(kSurface), hex(kOnSurface), hex(kOutlineVariant), hex(kPrimary),
                                hex(kOnPrimary), hex(kOutline), hex(kSurfaceContainer)) +
                       scrollBarRules() + extraRules);
}

void styleProgressBar(QWidget* bar) {
  using namespace colors;
  bar->setStyleSheet(QStringLiteral(R"(
QProgressBar { background: %1; border: none; border-radius: 3px; max-height: 6px; }
QProgressBar::chunk { background: %2; border-radius: 3px; }
)")
                         .arg(hex(kPrimaryContainer), hex(kPrimary)));
}

void styleScrollArea(QAbstractScrollArea* area) {
  area->setFrameShape(QFrame::NoFrame);
  area->viewport()->setAutoFillBackground(false);
  if (auto* scroll = qobject_cast<QScrollArea*>(area); scroll && scroll->widget())
    scroll->widget()->setAutoFillBackground(false);
  // On the bar alone: a sheet on the area would reach every widget inside it.
  area->verticalScrollBar()->setStyleSheet(scrollBarRules());
}

void applyTheme(QApplication& app) {
  app.setFont(textFont(TextRole::Body));
  app.setPalette(palette());
  QToolTip::setPalette(palette());
  QToolTip::setFont(textFont(12));
}

bool loadEmbeddedFonts() {
  // To fontconfig a PC's own Roboto and the copies are one family, and it picks between them
  // face by face (the PC's Regular and Bold here, the copies' Medium and Black); where the PC
  // has every weight the screens draw, its faces are used and the copies are not read (1.2 MB
  // of the module). The icons are drawn from their font's data directly.
  const QStringList installed = QFontDatabase::styles(QString::fromLatin1(kFontFamily));
  const bool pcHasRoboto = std::all_of(
      std::begin(kEmbeddedStyles), std::end(kEmbeddedStyles),
      [&](const char* style) { return installed.contains(QString::fromLatin1(style)); });
  bool ok = true;
  for (const char* style : kEmbeddedStyles) {
    const QString path = QStringLiteral(":/fonts/Roboto-%1.ttf").arg(QString::fromLatin1(style));
    const QResource resource(path);
    if (!resource.isValid()) {
      qWarning().noquote() << "[Theme] font missing from the module:" << path;
      ok = false;
      continue;
    }
    if (pcHasRoboto) continue;
    // An uncompressed resource is used in place, without a copy in the heap.
    const QByteArray data =
        resource.compressionAlgorithm() == QResource::NoCompression
            ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                      static_cast<qsizetype>(resource.size()))
            : resource.uncompressedData();
    if (data.isEmpty() || QFontDatabase::addApplicationFontFromData(data) < 0) {
      qWarning().noquote() << "[Theme] cannot load font" << path;
      ok = false;
    }
  }
  return ok && iconGlyphs().isValid();
}

bool setUpLook(QApplication& app) {
  const bool fonts = loadEmbeddedFonts();
  applyTheme(app);
  return fonts;
}

}  // namespace orv::ui
