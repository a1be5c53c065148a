// Untrusted bytes as a whole program and as a version block alone: the reader must refuse or
// answer, never read outside the input (AddressSanitizer watches) or loop without end.
#include <cstdint>
#include <cstring>
#include <span>

#include "app/core/platform/pe_version_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // Through the reader callback, which fails every read outside the input.
  const orv::peinfo::ReadAt read = [bytes](std::uint64_t offset, void* out, std::size_t n) {
    if (offset > bytes.size() || n > bytes.size() - offset) __builtin_trap();
    std::memcpy(out, bytes.data() + offset, n);
    return true;
  };
  const auto image = orv::peinfo::readProductNames(read, bytes.size());
  const auto block = orv::peinfo::productNamesOfVersionInfo(bytes);
  // A result has names or says why not, never both or neither.
  if (image.names.empty() == image.error.empty()) __builtin_trap();
  if (block.names.empty() == block.error.empty()) __builtin_trap();
  return 0;
}
