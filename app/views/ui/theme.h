// The one light Material 3 look of the application: colours, type, the application palette
// and the rules of the stock widgets. Every screen takes its colours and fonts from here.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QAbstractScrollArea;
class QApplication;
class QWidget;

namespace orv::ui {

namespace colors {
// Brand: seed and primary dark indigo, secondary amber, the dark navy of buttons and headers.
inline constexpr QRgb kPrimary = 0x1A237E;
inline constexpr QRgb kSecondary = 0xFFB300;
inline constexpr QRgb kNavy = 0x0F1E36;

// Material 3 light tones generated from the seed.
inline constexpr QRgb kOnPrimary = 0xFFFFFF;
inline constexpr QRgb kPrimaryContainer = 0xDFE0FF;
inline constexpr QRgb kOnPrimaryContainer = 0x000D5F;
inline constexpr QRgb kOnSecondary = 0x1B1B1B;
inline constexpr QRgb kSecondaryContainer = 0xFFDFA0;
inline constexpr QRgb kSurface = 0xFFFFFF;
inline constexpr QRgb kSurfaceContainer = 0xF2F2FA;
inline constexpr QRgb kSurfaceContainerHigh = 0xECECF4;
inline constexpr QRgb kOnSurface = 0x1B1B21;
inline constexpr QRgb kOnSurfaceVariant = 0x46464F;
inline constexpr QRgb kOutline = 0x777680;
inline constexpr QRgb kOutlineVariant = 0xC7C5D0;
inline constexpr QRgb kError = 0xBA1A1A;

// The light grey-blue page background and the blue-grey of secondary text.
inline constexpr QRgb kBackground = 0xF1F4F9;
inline constexpr QRgb kBlueGrey = 0x64748B;

// Accents the screens name.
inline constexpr QRgb kAlarmRed = 0xD32F2F;   // alarm flash
inline constexpr QRgb kNearBlack = 0x1B1B1B;  // alarm dark phase
inline constexpr QRgb kDarkRed = 0xC62828;    // failure notices, refused navigation
inline constexpr QRgb kRed = 0xDC2626;        // destructive answers
inline constexpr QRgb kRedLight = 0xEF4444;   // exit on dark backgrounds
inline constexpr QRgb kRedPale = 0xFCA5A5;    // exit icon on the dark top bar
inline constexpr QRgb kAmber = 0xF59E0B;      // warnings, exit dialog title
inline constexpr QRgb kGreen = 0x059669;      // success, signed in
inline constexpr QRgb kBlue = 0x1D4ED8;       // update and install actions

// The entry screen's security topics and their states.
inline constexpr QRgb kEnvironment = 0x3949AB;     // kiosk, web runtime, do-not-disturb (indigo)
inline constexpr QRgb kKeyboardGuard = 0x5E35B1;   // the keyboard shortcuts (deep purple)
inline constexpr QRgb kDisplayGuard = 0x00897B;    // the single display (teal)
inline constexpr QRgb kInstall = 0x1E88E5;         // the runtime's install, signing in
inline constexpr QRgb kWarning = 0xEF6C00;         // something to see to first
inline constexpr QRgb kStatusOk = 0x2E7D32;        // a status line that is fine
inline constexpr QRgb kStatusOkStrong = 0x1B5E20;  // the same, dark green
inline constexpr QRgb kStatusBad = 0xD32F2F;       // a status line or answer that refuses
inline constexpr QRgb kSystemError = 0xB71C1C;     // a failure of the system itself
inline constexpr QRgb kStatusNeutral = 0x607D8B;   // a status that is neither
inline constexpr QRgb kChipField = 0xE6ECF5;       // the status chips' field

// Texts and fields of the screens around the dialogs.
inline constexpr QRgb kCaution = 0xF97316;          // the waiting and missing-runtime icons
inline constexpr QRgb kFaintText = 0x94A3B8;        // the footer's line
inline constexpr QRgb kAmberText = 0xB45309;        // amber text on its tint
inline constexpr QRgb kAmberTextStrong = 0x92400E;  // the queue's countdown
inline constexpr QRgb kInfoStrip = 0xE3F2FD;        // the login screen's information strip
inline constexpr QRgb kInfoText = 0x0D47A1;         // its text
inline constexpr QRgb kInfoBlue = 0x1565C0;         // the report dialog's notes
inline constexpr QRgb kOkStrip = 0xE8F5E9;          // the login screen's signed-in bar
// On the dark navy bars.
inline constexpr QRgb kOnDarkMuted = 0xCBD5E1;
inline constexpr QRgb kOnDarkOk = 0x6EE7B7;
inline constexpr QRgb kOnDarkAmber = 0xFFD740;
inline constexpr QRgb kOnDarkRed = 0xFF5252;
inline constexpr QRgb kOnDarkGreen = 0x69F0AE;

// The one colour of the low-emphasis answers of every dialog ("Batal", "Tutup").
inline constexpr QRgb kNeutralAction = 0x616161;
}  // namespace colors

// `c` as an opaque QColor (the constants above carry no alpha).
inline QColor color(QRgb c) { return QColor(c); }
// `c` with the given opacity (0..1), for tints and state layers.
QColor withAlpha(QRgb c, qreal alpha);
QColor withAlpha(const QColor& c, qreal alpha);
// A light tint of `c` on white, as used for icon fields and chips.
QColor tint(const QColor& c, qreal strength = 0.12);

inline constexpr char kFontFamily[] = "Roboto";

// Text roles with their Material 3 sizes (pixels).
enum class TextRole {
  Display,     // 32, black: the entry header
  Headline,    // 24, bold
  Title,       // 20, medium: dialog titles
  TitleSmall,  // 16, medium: card titles
  Body,        // 15, regular
  BodySmall,   // 13, regular
  Label,       // 14, medium: buttons
  LabelSmall,  // 12, medium: chips, captions
  Overline,    // 12, bold, spaced: section labels
};

QFont textFont(TextRole role);
// Roboto at `pixelSize` and `weight`, with extra letter spacing in pixels.
QFont textFont(int pixelSize, QFont::Weight weight = QFont::Normal, qreal letterSpacing = 0);

// Corner radii (pixels).
inline constexpr int kRadiusSmall = 8;
inline constexpr int kRadiusMedium = 12;
inline constexpr int kRadiusLarge = 16;
inline constexpr int kRadiusDialog = 24;

QPalette palette();
// Palette and Roboto as the application font, and the tooltips' colours. Call after
// loadEmbeddedFonts(). There is no application style sheet: one would put every widget of
// every screen, the web view's among them, through the style sheet engine, which took about
// a fifth of the start-up. The few stock widgets that need rules get them below.
void applyTheme(QApplication& app);
// A label's (or any widget's) text colour, through its palette: a style sheet for it would
// put the widget through the style sheet engine.
void setTextColor(QWidget* widget, const QColor& color);
// The rounded field of a QLineEdit, QPlainTextEdit or QTextEdit, with its scroll bar;
// `extraRules` are appended and win over the field's own.
void styleTextField(QWidget* field, const QString& extraRules = {});
// The thin progress line of a QProgressBar.
void styleProgressBar(QWidget* bar);
// A frameless, see-through scroll area with the slim scroll bar. Call after setWidget().
void styleScrollArea(QAbstractScrollArea* area);
// Registers the embedded Roboto faces where the PC lacks one of them; false when a face or
// the icon font is missing from the module.
bool loadEmbeddedFonts();
// The look the application starts with: the embedded fonts, then the theme. The one set-up
// for the module and for every picture of its screens; false when a font is missing.
bool setUpLook(QApplication& app);

}  // namespace orv::ui
