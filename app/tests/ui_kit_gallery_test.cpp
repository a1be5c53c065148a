// Every widget of the kit on one page, rendered to ui_gallery.png in the test's folder for a
// look by eye; the checks are what a wrong codepoint or an unloaded font would break.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRawFont>
#include <QResource>
#include <QTest>
#include <QVBoxLayout>

#include "app/views/ui/buttons.h"
#include "app/views/ui/card.h"
#include "app/views/ui/chip.h"
#include "app/views/ui/dialog_frame.h"
#include "app/views/ui/icons.h"
#include "app/views/ui/overlay_stack.h"
#include "app/views/ui/theme.h"

namespace orv::ui {
namespace {

using namespace std::chrono_literals;

class UiKit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(setUpLook(*qApp)); }
};

TEST_F(UiKit, EveryIconTheScreensNeedIsAGlyphOfTheEmbeddedIconFont) {
  const Icon icons[] = {Icon::QrCodeScanner, Icon::VpnKey,
                        Icon::Link,          Icon::SystemUpdateAlt,
                        Icon::BugReport,     Icon::PowerSettingsNew,
                        Icon::HourglassTop,  Icon::Refresh,
                        Icon::Error,         Icon::CheckCircle,
                        Icon::Cancel,        Icon::Warning,
                        Icon::Lock,          Icon::ArrowBack,
                        Icon::TextFields,    Icon::AccountCircle,
                        Icon::BatteryFull,   Icon::Schedule,
                        Icon::Logout,        Icon::Close,
                        Icon::Info,          Icon::DesktopWindows,
                        Icon::Keyboard,      Icon::Monitor,
                        Icon::Shield,        Icon::Download,
                        Icon::TextIncrease,  Icon::TextDecrease,
                        Icon::ContentCopy,   Icon::Send,
                        Icon::WarningAmber,  Icon::GppGood};
  // The font the icons are drawn from, whatever the PC has installed under its family name.
  ASSERT_TRUE(iconGlyphs().isValid());
  EXPECT_EQ(iconGlyphs().familyName(), QLatin1String(kIconFontFamily));
  for (Icon icon : icons) {
    const uint cp = uint(icon);
    EXPECT_TRUE(iconGlyphs().supportsCharacter(cp)) << std::hex << cp;
    // Drawn: some pixels carry the colour, the corners stay clear.
    const QImage img = iconPixmap(icon, 24, Qt::black).toImage();
    int inked = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) inked += qAlpha(img.pixel(x, y)) > 128;
    EXPECT_GT(inked, 10) << std::hex << cp;
    EXPECT_LT(inked, 24 * 24 - 10) << std::hex << cp;
  }
}

// The icon font through the font database, the way text is drawn: the reference for the
// icons drawn from the font's data.
QFont referenceIconFont(int pixelSize) {
  static const int id = [] {
    const QResource font(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
    return QFontDatabase::addApplicationFontFromData(
        QByteArray(reinterpret_cast<const char*>(font.data()), qsizetype(font.size())));
  }();
  QFont f(QFontDatabase::applicationFontFamilies(id).value(0));
  f.setPixelSize(pixelSize);
  f.setStyleStrategy(QFont::NoFontMerging);  // a missing glyph must not come from another font
  return f;
}

// Where an icon's ink lies in its pixmap.
QRectF inkBounds(const QImage& img) {
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y)) > 128) box |= QRect(x, y, 1, 1);
  return box;
}

TEST_F(UiKit, AnIconOfAnySizeCoversWhatItsGlyphAtThatSizeCovers) {
  // Every size is drawn from one size of the icon font, scaled: a wrong scale or origin moves
  // or resizes the glyph against the same glyph drawn from a font of that size.
  for (int size : {12, 16, 18, 20, 24, 28, 40, 48, 64}) {
    for (Icon icon : {Icon::Shield, Icon::ArrowBack, Icon::Info}) {
      QImage reference(size, size, QImage::Format_ARGB32_Premultiplied);
      reference.fill(Qt::transparent);
      {
        QPainter p(&reference);
        p.setFont(referenceIconFont(size));
        p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, iconText(icon));
      }
      const QRectF want = inkBounds(reference);
      const QRectF got = inkBounds(iconPixmap(icon, size, Qt::black).toImage());
      ASSERT_FALSE(want.isEmpty()) << size;
      const qreal slack = 1.0 + size / 32.0;  // hinting at small sizes, rounding at large
      EXPECT_NEAR(got.left(), want.left(), slack) << size << " " << std::hex << uint(icon);
      EXPECT_NEAR(got.top(), want.top(), slack) << size << " " << std::hex << uint(icon);
      EXPECT_NEAR(got.width(), want.width(), slack) << size << " " << std::hex << uint(icon);
      EXPECT_NEAR(got.height(), want.height(), slack) << size << " " << std::hex << uint(icon);
    }
  }
}

TEST_F(UiKit, AnElevatedSurfaceFromItsCacheMatchesOneDrawnDirectly) {
  // The cached surface is drawn at the painter's device pixel ratio; a scaled painter draws it
  // directly. Both land on the same device pixels, so they must agree.
  struct Case {
    QRectF surface;
    qreal radius;
    int shadow;
    bool border;
  };
  const Case cases[] = {{QRectF(20, 16, 220, 120), 20, 8, true},
                        {QRectF(13.5, 11.25, 140.5, 60.75), 24, 12, false},
                        {QRectF(30, 30, 10, 8), 4, 3, true}};
  for (qreal dpr : {1.0, 2.0}) {
    for (const Case& c : cases) {
      const QSize size(280, 170);
      QImage cached(size * dpr, QImage::Format_ARGB32_Premultiplied);
      cached.setDevicePixelRatio(dpr);
      QImage direct(size * dpr, QImage::Format_ARGB32_Premultiplied);
      for (QImage* img : {&cached, &direct}) img->fill(QColor(colors::kBackground));
      for (int pass = 0; pass < 2; ++pass) {  // the second pass comes from the cache
        cached.fill(QColor(colors::kBackground));
        QPainter p(&cached);
        paintElevatedSurface(p, c.surface, c.radius, Qt::white, c.shadow, c.border);
      }
      {
        QPainter p(&direct);
        p.scale(dpr * 1.0000001, dpr);  // not a plain offset: drawn without the cache
        paintElevatedSurface(p, c.surface, c.radius, Qt::white, c.shadow, c.border);
      }
      int worst = 0;
      for (int y = 0; y < direct.height(); ++y)
        for (int x = 0; x < direct.width(); ++x) {
          const QRgb a = cached.pixel(x, y), b = direct.pixel(x, y);
          worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                            std::abs(qBlue(a) - qBlue(b))});
        }
      // A scaled painter strokes the 1 px border by another rasterizer, a few levels apart;
      // a surface one pixel off its place differs by far more along all its edges.
      EXPECT_LE(worst, 12) << "surface " << c.surface.x() << "," << c.surface.y() << " dpr " << dpr;
    }
  }
}

TEST_F(UiKit, ThemeUsesRobotoAndTheBrandColours) {
  EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("Roboto"));
  EXPECT_EQ(palette().color(QPalette::Highlight), QColor(0x1A237E));
  EXPECT_EQ(tint(QColor(Qt::black), 0.0), QColor(Qt::white));
  EXPECT_EQ(tint(QColor(0x1A237E), 1.0), QColor(0x1A237E));
}

QWidget* galleryHome() {
  auto* page = new QWidget;
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(48, 32, 48, 32);
  col->setSpacing(16);

  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  auto* title = new QLabel(QStringLiteral("TALVEXOR EXAM"));
  title->setFont(textFont(TextRole::Display));
  title->setStyleSheet(QStringLiteral("color: #0F1E36;"));
  auto* school = new QLabel(QStringLiteral("ORVANEL"));
  school->setFont(textFont(TextRole::Overline));
  school->setStyleSheet(QStringLiteral("color: #64748B;"));
  titles->addWidget(title);
  titles->addWidget(school);
  header->addLayout(titles);
  header->addStretch(1);
  header->addWidget(new RoundIconButton(Icon::SystemUpdateAlt, color(colors::kBlue),
                                        QStringLiteral("Cek Pembaruan Aplikasi")));
  header->addWidget(new RoundIconButton(Icon::BugReport, color(colors::kRed),
                                        QStringLiteral("Lapor Kendala / Debugger")));
  col->addLayout(header);

  auto* card = new Card(QStringLiteral("Status Keamanan PC / Laptop"),
                        QStringLiteral("Sistem proteksi desktop aktif otomatis saat ujian:"));
  auto* chips = new QHBoxLayout;
  chips->setSpacing(8);
  chips->addWidget(new StatusChip(QStringLiteral("Layar Tunggal"), StatusChip::Tone::Ok));
  chips->addWidget(new StatusChip(QStringLiteral("Edge WebView2"), StatusChip::Tone::Info));
  chips->addWidget(
      new StatusChip(QStringLiteral("Google: Belum Login"), StatusChip::Tone::Neutral));
  chips->addWidget(new StatusChip(QStringLiteral("2 Layar"), StatusChip::Tone::Warning));
  chips->addWidget(new StatusChip(QStringLiteral("Kiosk Mati"), StatusChip::Tone::Error));
  chips->addStretch(1);
  card->body()->addLayout(chips);
  col->addWidget(card);

  auto* label = new QLabel(QStringLiteral("PILIHAN MASUK UJIAN"));
  label->setFont(textFont(TextRole::Overline));
  label->setStyleSheet(QStringLiteral("color: #64748B;"));
  col->addWidget(label);
  col->addWidget(new FilledButton(QStringLiteral("SCAN QR CODE"), Icon::QrCodeScanner));
  col->addWidget(new OutlinedButton(QStringLiteral("MASUK DENGAN TOKEN"), Icon::VpnKey));
  auto* disabled = new OutlinedButton(QStringLiteral("MASUK DENGAN URL"), Icon::Link);
  disabled->setEnabled(false);
  col->addWidget(disabled);
  auto* pills = new QHBoxLayout;
  pills->addStretch(1);
  pills->addWidget(new PillButton(QStringLiteral("Cek Update (v2.2.11)"), Icon::SystemUpdateAlt));
  pills->addWidget(new PillButton(QStringLiteral("Keluar Aplikasi"), Icon::PowerSettingsNew,
                                  color(colors::kRed)));
  pills->addStretch(1);
  col->addLayout(pills);
  auto* edit = new QLineEdit;
  edit->setPlaceholderText(QStringLiteral("Ketik token ujian"));
  col->addWidget(edit);
  col->addStretch(1);
  return page;
}

TEST_F(UiKit, GalleryRendersWithADialogOverItsScrimAndANotice) {
  OverlayStack stack;
  stack.resize(1280, 800);
  stack.setHome(galleryHome());
  stack.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));

  QTest::qWait(50);
  ASSERT_TRUE(stack.grab().save(QDir::current().absoluteFilePath("ui_gallery_page.png")));

  auto* dialog = new DialogFrame;
  dialog->setTitle(QStringLiteral("Antrean Server Ujian"), Icon::HourglassTop,
                   color(colors::kAmber));
  dialog->addMessage(
      QStringLiteral("Server ujian sedang padat. Sistem akan menghubungkan ulang secara "
                     "otomatis."));
  dialog->addButton(new TextButton(QStringLiteral("Batal")), QVariant(false));
  dialog->addButton(new FilledButton(QStringLiteral("Hubungkan Sekarang"), Icon::Refresh),
                    QVariant(true));
  stack.showDialog(dialog, false);
  stack.showNotice(QStringLiteral("Ujian telah selesai. Terima kasih atas partisipasi Anda."),
                   NoticeKind::Info, 10s, Icon::CheckCircle);
  QTest::qWait(400);  // past the notice's fade-in

  const QImage shot = stack.grab().toImage();
  const QString path = QDir::current().absoluteFilePath(QStringLiteral("ui_gallery.png"));
  ASSERT_TRUE(shot.save(path));
  std::cout << "gallery: " << path.toStdString() << std::endl;
  // The scrim darkens the page's corner; the dialog's middle stays white.
  EXPECT_LT(QColor(shot.pixel(5, 5)).lightness(), QColor(colors::kBackground).lightness() - 40);
  const QRect d = dialog->geometry();
  EXPECT_EQ(QColor(shot.pixel(d.left() + 18, d.center().y())), QColor(Qt::white));
}

}  // namespace
}  // namespace orv::ui
