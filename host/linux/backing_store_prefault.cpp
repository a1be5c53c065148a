#include "host/linux/backing_store_prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QBackingStore>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <system_error>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it and nothing happens
#endif

namespace orv::host {

BackingStorePrefault::BackingStorePrefault(QWidget& window) {
  QBackingStore* store = window.backingStore();
  if (!store || window.size().isEmpty()) return;
  // The paint resizes the store to the window's size too, and keeps an image of that size.
  if (store->size() != window.size()) store->resize(window.size());
  QPaintDevice* device = store->paintDevice();
  if (!device || device->devType() != QInternal::Image) return;
  const auto* image = static_cast<const QImage*>(device);
  const auto begin = reinterpret_cast<std::uintptr_t>(image->constBits());
  const auto bytes = static_cast<std::uintptr_t>(image->sizeInBytes());
  if (!begin || !bytes) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = begin & ~(page - 1);
  const std::uintptr_t length = begin + bytes - first;
  // Safe whatever the UI thread does meanwhile: populating maps pages without touching their
  // contents, and a range unmapped by then is refused.
  try {
    thread_ = std::thread([first, length] {
      ::madvise(reinterpret_cast<void*>(first), length, MADV_POPULATE_WRITE);
    });
  } catch (const std::system_error&) {
    // No thread to spare: the first paint faults the pages in itself.
  }
}

BackingStorePrefault::~BackingStorePrefault() { wait(); }

void BackingStorePrefault::wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace orv::host
