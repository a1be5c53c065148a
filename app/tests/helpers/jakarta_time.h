// Pins local time to Asia/Jakarta (UTC+7, no daylight saving) so expected local date-time
// texts can be written out literally.
#pragma once

#include <QtGlobal>
#include <ctime>

namespace orv::test {

inline void useJakartaLocalTime() {
  qputenv("TZ", "Asia/Jakarta");
  ::tzset();
}

}  // namespace orv::test
