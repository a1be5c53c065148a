// Material Design icons drawn from the embedded "Material Icons" font by codepoint, so they
// stay sharp at any size and take any colour.
#pragma once

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QPixmap>

class QRawFont;

namespace orv::ui {

enum class Icon : char16_t {
  AccountCircle = 0xe853,
  ArrowBack = 0xe5c4,
  BatteryFull = 0xe1a4,
  Block = 0xe14b,
  BugReport = 0xe868,
  Cancel = 0xe5c9,
  Check = 0xe5ca,
  CheckCircle = 0xe86c,
  Close = 0xe5cd,
  CloudOff = 0xe2c1,
  ContentCopy = 0xe14d,
  ContentPaste = 0xe14f,
  DesktopWindows = 0xe30c,
  Download = 0xf090,
  Error = 0xe000,
  ErrorOutline = 0xe001,
  GppBad = 0xf012,
  GppGood = 0xf013,
  HourglassTop = 0xea5b,
  Info = 0xe88e,
  Keyboard = 0xe312,
  Language = 0xe894,
  Link = 0xe157,
  Lock = 0xe897,
  Login = 0xea77,
  Logout = 0xe9ba,
  Monitor = 0xef5b,
  Person = 0xe7fd,
  PowerSettingsNew = 0xe8ac,
  QrCode = 0xef6b,
  QrCodeScanner = 0xf206,
  RadioButtonUnchecked = 0xe836,
  Refresh = 0xe5d5,
  ReportProblem = 0xe8b2,
  Schedule = 0xe8b5,
  School = 0xe80c,
  Security = 0xe32a,
  Send = 0xe163,
  Shield = 0xe9e0,
  SystemUpdateAlt = 0xe8d7,  // a monitor with an arrow: this PC's update
  TextDecrease = 0xeadd,
  TextFields = 0xe262,
  TextIncrease = 0xeae2,
  Update = 0xe923,
  VerifiedUser = 0xe8e8,
  VpnKey = 0xe0da,
  Warning = 0xe002,
  WarningAmber = 0xf083,
  Web = 0xe051,
  Wifi = 0xe63e,
  WifiOff = 0xe648,
};

inline constexpr char kIconFontFamily[] = "Material Icons";

QString iconText(Icon icon);
// The embedded icon font itself, at the one size every icon is drawn from.
const QRawFont& iconGlyphs();
// The glyph centred in a `size` x `size` square, for device pixel ratio `dpr`.
QPixmap iconPixmap(Icon icon, int size, const QColor& color, qreal dpr = 1.0);
// A scalable icon; the disabled mode is drawn at 38 % opacity.
QIcon makeIcon(Icon icon, const QColor& color);

// A label showing one icon glyph.
class IconLabel : public QLabel {
  Q_OBJECT
 public:
  IconLabel(Icon icon, int size, const QColor& color, QWidget* parent = nullptr);
  void setIcon(Icon icon);
  void setColor(const QColor& color);
  void setPixelSize(int size);
  Icon icon() const { return icon_; }
  QColor color() const { return color_; }

 private:
  void refresh();
  Icon icon_;
  int size_;
  QColor color_;
};

}  // namespace orv::ui
