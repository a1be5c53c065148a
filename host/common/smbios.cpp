#include "host/common/smbios.h"

#include <cstring>

namespace orv::host {

namespace {

constexpr std::size_t kRawHeader = 8;  // calling method, version (3 bytes), table length (4)

struct Field {
  std::uint8_t type;
  std::uint8_t offset;  // of the string's number in the formatted area
};
constexpr Field kFields[] = {{0, 4}, {1, 4}, {1, 5}, {1, 6}, {2, 4}};

}  // namespace

std::vector<std::string> SmbiosVendorStrings(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> out;
  if (!data || size < kRawHeader) return out;
  std::uint32_t length = 0;
  std::memcpy(&length, data + 4, sizeof length);
  const std::uint8_t* p = data + kRawHeader;
  const std::uint8_t* end = p + std::min<std::size_t>(length, size - kRawHeader);
  while (p + 4 <= end) {
    const std::uint8_t type = p[0];
    const std::uint8_t formatted = p[1];
    if (formatted < 4 || p + formatted > end) break;
    // The strings follow the formatted area, each NUL-terminated, the set ended by a second NUL.
    std::vector<std::string> strings;
    const std::uint8_t* s = p + formatted;
    while (s < end && *s != 0) {
      const std::uint8_t* e =
          static_cast<const std::uint8_t*>(std::memchr(s, 0, std::size_t(end - s)));
      if (!e) return out;
      strings.emplace_back(reinterpret_cast<const char*>(s), std::size_t(e - s));
      s = e + 1;
    }
    if (s >= end) break;       // the set never ended: the table is cut
    if (strings.empty()) ++s;  // an empty set is two NULs
    for (const Field& f : kFields) {
      if (f.type != type || f.offset >= formatted) continue;
      const std::uint8_t index = p[f.offset];
      if (index >= 1 && index <= strings.size() && !strings[index - 1].empty())
        out.push_back(strings[index - 1]);
    }
    if (type == 127) break;  // end of table
    p = s + 1;
  }
  return out;
}

}  // namespace orv::host
