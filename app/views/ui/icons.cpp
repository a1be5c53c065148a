#include "app/views/ui/icons.h"

#include <QGlyphRun>
#include <QIconEngine>
#include <QPainter>
#include <QRawFont>
#include <QResource>

namespace orv::ui {

QString iconText(Icon icon) { return QString(QChar(static_cast<char16_t>(icon))); }

namespace {

// Every icon is drawn from one size of the icon font, scaled: each other size would be a font
// engine of its own, and making one took longer than drawing all the icons of a screen.
constexpr int kGlyphSize = 48;

}  // namespace

const QRawFont& iconGlyphs() {
  // Made once and never destroyed: the module's own font, not whatever the PC has installed
  // under the same family name (Debian's icon font package adds a WOFF2 copy, which
  // fontconfig would match first and which is unpacked on every start). A font engine
  // destroyed after the application has gone has nothing left to release itself to.
  static const QRawFont* const font = [] {
    const QResource resource(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
    const QByteArray data =
        resource.compressionAlgorithm() == QResource::NoCompression
            ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                      static_cast<qsizetype>(resource.size()))
            : resource.uncompressedData();
    return new QRawFont(data, kGlyphSize);
  }();
  return *font;
}

namespace {

void paintGlyph(QPainter& p, const QRectF& rect, Icon icon, const QColor& color) {
  const QRawFont& font = iconGlyphs();
  const QList<quint32> glyphs = font.glyphIndexesForString(iconText(icon));
  if (glyphs.size() != 1 || glyphs.front() == 0) return;
  const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
  const int px = qMax(1, qRound(qMin(rect.width(), rect.height())));
  const qreal scale = qreal(px) / kGlyphSize;
  p.save();
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(color);
  p.translate(rect.center());
  p.scale(scale, scale);
  // Centred as one line of text is: its advance across, its ascent and descent down.
  QGlyphRun run;
  run.setRawFont(font);
  run.setGlyphIndexes(glyphs);
  run.setPositions({QPointF(-advances.front().x() / 2, (font.ascent() - font.descent()) / 2)});
  p.drawGlyphRun(QPointF(0, 0), run);
  p.restore();
}

class GlyphIconEngine final : public QIconEngine {
 public:
  GlyphIconEngine(Icon icon, QColor color) : icon_(icon), color_(std::move(color)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    QColor c = color_;
    if (mode == QIcon::Disabled) c.setAlphaF(c.alphaF() * 0.38);
    paintGlyph(*painter, rect, icon_, c);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    QPixmap pm(size * scale);
    pm.setDevicePixelRatio(scale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(&p, QRect(QPoint(0, 0), size), mode, state);
    return pm;
  }
  QIconEngine* clone() const override { return new GlyphIconEngine(icon_, color_); }

 private:
  Icon icon_;
  QColor color_;
};

}  // namespace

QPixmap iconPixmap(Icon icon, int size, const QColor& color, qreal dpr) {
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  paintGlyph(p, QRectF(0, 0, size, size), icon, color);
  return pm;
}

QIcon makeIcon(Icon icon, const QColor& color) { return QIcon(new GlyphIconEngine(icon, color)); }

IconLabel::IconLabel(Icon icon, int size, const QColor& color, QWidget* parent)
    : QLabel(parent), icon_(icon), size_(size), color_(color) {
  setFixedSize(size, size);
  setAlignment(Qt::AlignCenter);
  setAttribute(Qt::WA_TranslucentBackground);
  refresh();
}

void IconLabel::setIcon(Icon icon) {
  icon_ = icon;
  refresh();
}

void IconLabel::setColor(const QColor& color) {
  color_ = color;
  refresh();
}

void IconLabel::setPixelSize(int size) {
  size_ = size;
  setFixedSize(size, size);
  refresh();
}

void IconLabel::refresh() { setPixmap(iconPixmap(icon_, size_, color_, devicePixelRatioF())); }

}  // namespace orv::ui
