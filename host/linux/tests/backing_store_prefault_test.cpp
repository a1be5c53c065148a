#include "host/linux/backing_store_prefault.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QBackingStore>
#include <QImage>
#include <QPalette>
#include <QTest>
#include <QWidget>
#include <vector>

namespace orv::host {
namespace {

const QImage* storeImage(QWidget& window) {
  QPaintDevice* device = window.backingStore()->paintDevice();
  return device && device->devType() == QInternal::Image ? static_cast<const QImage*>(device)
                                                         : nullptr;
}

// Pages of the image not yet in memory, after a new store has been made.
size_t pagesNotResident(const QImage& image) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(image.constBits());
  const uintptr_t first = begin & ~(page - 1);
  const size_t length = begin + static_cast<size_t>(image.sizeInBytes()) - first;
  std::vector<unsigned char> resident((length + page - 1) / page);
  if (::mincore(reinterpret_cast<void*>(first), length, resident.data()) != 0) return SIZE_MAX;
  size_t missing = 0;
  for (unsigned char r : resident) missing += (r & 1) ? 0 : 1;
  return missing;
}

// The first paint must find the store the prefault made: its image in memory, kept (not made
// again) by the paint, and the window's pixels the paint's own.
TEST(BackingStorePrefault, TheFirstPaintDrawsIntoTheImageItFaultedIn) {
  QWidget window;
  window.setGeometry(0, 0, 640, 480);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  window.show();

  BackingStorePrefault prefault(window);
  ASSERT_TRUE(prefault.started());
  prefault.wait();
  const QImage* image = storeImage(window);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size(), QSize(640, 480));
  EXPECT_EQ(pagesNotResident(*image), 0u);

  const uchar* bits = image->constBits();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.repaint();
  const QImage* painted = storeImage(window);
  ASSERT_NE(painted, nullptr);
  EXPECT_EQ(painted->constBits(), bits);
  EXPECT_EQ(painted->pixelColor(320, 240), QColor(0x12, 0x34, 0x56));
}

TEST(BackingStorePrefault, AWindowNeverShownStartsNothing) {
  QWidget window;
  BackingStorePrefault prefault(window);
  EXPECT_FALSE(prefault.started());
}

}  // namespace
}  // namespace orv::host
