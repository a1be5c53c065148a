// The screens of lab PCs: from 1024 x 768 to 1920 x 1080, at 100 % and (with
// QT_SCALE_FACTOR=1.25 set for the whole test program) 125 % scaling. A kiosk window covers
// the screen, so its size in device-independent pixels is the screen's divided by the scale.
#pragma once

#include <QGuiApplication>
#include <QSize>
#include <QString>
#include <cmath>
#include <ostream>

namespace orv::test {

struct LabScreen {
  QSize pixels;
  QSize windowSize() const {
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    return {int(std::floor(pixels.width() / dpr)), int(std::floor(pixels.height() / dpr))};
  }
  // The screenshots show the most common lab monitor at 100 %.
  bool isScreenshotSize() const {
    return pixels == QSize(1366, 768) && qGuiApp && qGuiApp->devicePixelRatio() == 1.0;
  }
};

inline const LabScreen kLabScreens[] = {{{1024, 768}}, {{1366, 768}}, {{1920, 1080}}};

inline std::string labScreenName(const LabScreen& s) {
  return std::to_string(s.pixels.width()) + "x" + std::to_string(s.pixels.height());
}

inline void PrintTo(const LabScreen& s, std::ostream* os) { *os << labScreenName(s); }

}  // namespace orv::test
