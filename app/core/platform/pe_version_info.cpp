#include "app/core/platform/pe_version_info.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace orv::peinfo {

namespace {

constexpr std::uint32_t kResourceTypeVersion = 16;  // RT_VERSION
constexpr std::uint16_t kMaxSections = 96;          // the Windows loader's own limit
constexpr std::uint32_t kMaxDirectoryEntries = 4096;
// VS_VERSIONINFO's length is a 16-bit field.
constexpr std::uint32_t kMaxVersionInfo = 0xFFFF;

std::uint16_t u16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t u32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

ProductNames refused(std::string_view why) { return {{}, why}; }

// The file seen through its bounds: no read leaves [0, size).
class Image {
 public:
  Image(const ReadAt& read, std::uint64_t size) : read_(read), size_(size) {}

  bool read(std::uint64_t offset, void* out, std::size_t n) const {
    if (offset > size_ || n > size_ - offset) return false;
    return read_(offset, out, n);
  }
  template <std::size_t N>
  bool read(std::uint64_t offset, std::array<std::uint8_t, N>& out) const {
    return read(offset, out.data(), N);
  }

 private:
  const ReadAt& read_;
  std::uint64_t size_;
};

struct Section {
  std::uint32_t virtualAddress, rawSize, rawOffset;
};

// Where [rva, rva + n) lies in the file, when one section's raw data holds all of it.
std::optional<std::uint64_t> fileOffset(const std::vector<Section>& sections, std::uint32_t rva,
                                        std::uint32_t n) {
  for (const Section& s : sections) {
    if (rva < s.virtualAddress) continue;
    const std::uint32_t into = rva - s.virtualAddress;
    if (into >= s.rawSize || n > s.rawSize - into) continue;
    return std::uint64_t(s.rawOffset) + into;
  }
  return std::nullopt;
}

// One block of a VS_VERSIONINFO tree: {wLength, wValueLength, wType, key, value, children}.
struct Block {
  std::u16string key;
  std::size_t valueBegin = 0, valueEnd = 0;  // the value as it lies in the block
  std::size_t childrenBegin = 0, end = 0;
  bool text = false;
};

std::size_t align4(std::size_t v) { return (v + 3) & ~std::size_t(3); }

// The block at `at`, which must end by `limit`; none when it does not fit.
std::optional<Block> blockAt(std::span<const std::uint8_t> data, std::size_t at,
                             std::size_t limit) {
  if (at > limit || limit - at < 6) return std::nullopt;
  const std::uint16_t length = u16(&data[at]);
  const std::uint16_t valueLength = u16(&data[at + 2]);
  const std::uint16_t type = u16(&data[at + 4]);
  if (length < 6 || length > limit - at) return std::nullopt;
  Block b;
  b.end = at + length;
  b.text = type == 1;
  std::size_t p = at + 6;
  for (;; p += 2) {
    if (b.end - p < 2) return std::nullopt;  // the key has no terminating zero
    const char16_t c = char16_t(u16(&data[p]));
    if (c == 0) break;
    b.key.push_back(c);
  }
  b.valueBegin = std::min(align4(p + 2), b.end);
  // A text value's length counts UTF-16 units, a binary one's bytes.
  const std::size_t valueBytes = b.text ? std::size_t(valueLength) * 2 : valueLength;
  if (valueBytes > b.end - b.valueBegin) {
    // Resource compilers disagree on whether a text length counts the zero; a binary value
    // (the fixed file info) that does not fit is a fault.
    if (!b.text) return std::nullopt;
    b.valueEnd = b.end;
  } else {
    b.valueEnd = b.valueBegin + valueBytes;
  }
  b.childrenBegin = std::min(align4(b.valueEnd), b.end);
  return b;
}

// Calls `visit` with each child of `parent`; false when one is malformed. Every step moves
// forward by at least 8 bytes, so the walk ends.
template <typename Visit>
bool forEachChild(std::span<const std::uint8_t> data, const Block& parent, Visit&& visit) {
  std::size_t at = parent.childrenBegin;
  while (at < parent.end && parent.end - at >= 6) {
    if (u16(&data[at]) == 0) break;  // zero padding after the last child
    const auto child = blockAt(data, at, parent.end);
    if (!child) return false;
    if (!visit(*child)) return false;
    at = align4(child->end);
  }
  return true;
}

bool equalsAsciiNoCase(const std::u16string& a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::u16string textValue(std::span<const std::uint8_t> data, const Block& b) {
  std::u16string out;
  for (std::size_t p = b.valueBegin; p + 2 <= b.valueEnd; p += 2) {
    const char16_t c = char16_t(u16(&data[p]));
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

}  // namespace

ProductNames productNamesOfVersionInfo(std::span<const std::uint8_t> data) {
  const auto root = blockAt(data, 0, data.size());
  if (!root || root->key != u"VS_VERSION_INFO") return refused(kMalformedVersion);
  ProductNames out;
  const bool wellFormed = forEachChild(data, *root, [&](const Block& info) {
    if (!equalsAsciiNoCase(info.key, u"StringFileInfo")) return true;  // VarFileInfo
    return forEachChild(data, info, [&](const Block& table) {
      return forEachChild(data, table, [&](const Block& string) {
        if (equalsAsciiNoCase(string.key, u"ProductName"))
          out.names.push_back(textValue(data, string));
        return true;
      });
    });
  });
  if (!wellFormed) return refused(kMalformedVersion);
  if (out.names.empty()) return refused(kNoProductName);
  return out;
}

ProductNames readProductNames(const ReadAt& read, std::uint64_t fileSize) {
  const Image image(read, fileSize);
  std::array<std::uint8_t, 64> dos;
  if (!image.read(0, dos) || dos[0] != 'M' || dos[1] != 'Z') return refused(kNotPe);
  const std::uint32_t peOffset = u32(&dos[0x3C]);

  std::array<std::uint8_t, 24> coff;  // "PE\0\0" and the file header
  if (!image.read(peOffset, coff)) return refused(kTruncated);
  if (std::memcmp(coff.data(), "PE\0\0", 4) != 0) return refused(kNotPe);
  const std::uint16_t sectionCount = u16(&coff[6]);
  const std::uint16_t optionalSize = u16(&coff[20]);
  if (sectionCount == 0 || sectionCount > kMaxSections) return refused(kTruncated);

  std::vector<std::uint8_t> optional(optionalSize);
  if (optionalSize < 2 || !image.read(std::uint64_t(peOffset) + 24, optional.data(), optionalSize))
    return refused(kTruncated);
  const std::uint16_t magic = u16(&optional[0]);
  std::size_t directories = 0;
  if (magic == 0x10B)
    directories = 96;  // PE32
  else if (magic == 0x20B)
    directories = 112;  // PE32+
  else
    return refused(kNotPe);
  constexpr std::size_t kResourceDirectory = 2;
  const std::size_t entry = directories + kResourceDirectory * 8;
  if (optional.size() < entry + 8 || u32(&optional[directories - 4]) <= kResourceDirectory)
    return refused(kNoVersionResource);
  const std::uint32_t rsrcRva = u32(&optional[entry]);
  const std::uint32_t rsrcSize = u32(&optional[entry + 4]);
  if (rsrcRva == 0 || rsrcSize == 0) return refused(kNoVersionResource);

  std::vector<Section> sections;
  const std::uint64_t table = std::uint64_t(peOffset) + 24 + optionalSize;
  for (std::uint16_t i = 0; i < sectionCount; ++i) {
    std::array<std::uint8_t, 40> header;
    if (!image.read(table + std::uint64_t(i) * 40, header)) return refused(kTruncated);
    sections.push_back({u32(&header[12]), u32(&header[16]), u32(&header[20])});
  }

  // Resource directory offsets count from the directory's start and stay inside it.
  auto readResource = [&](std::uint32_t offset, void* out, std::uint32_t n) {
    if (offset > rsrcSize || n > rsrcSize - offset) return false;
    if (rsrcRva > 0xFFFFFFFFu - offset) return false;
    const auto at = fileOffset(sections, rsrcRva + offset, n);
    return at && image.read(*at, out, n);
  };
  // The entry of directory `offset` with `id` (any entry when none is given); its target.
  auto findEntry = [&](std::uint32_t offset,
                       std::optional<std::uint32_t> id) -> std::optional<std::uint32_t> {
    std::array<std::uint8_t, 16> directory;
    if (!readResource(offset, directory.data(), 16)) return std::nullopt;
    const std::uint32_t count = std::uint32_t(u16(&directory[12])) + u16(&directory[14]);
    if (count > kMaxDirectoryEntries) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::array<std::uint8_t, 8> e;
      if (!readResource(offset + 16 + i * 8, e.data(), 8)) return std::nullopt;
      const std::uint32_t name = u32(&e[0]);
      if (id && ((name & 0x80000000u) || name != *id)) continue;
      return u32(&e[4]);
    }
    return std::nullopt;
  };
  constexpr std::uint32_t kSubdirectory = 0x80000000u;
  // Type, then name, then language; the version resource's first name and language.
  const auto type = findEntry(0, kResourceTypeVersion);
  if (!type || !(*type & kSubdirectory)) return refused(kNoVersionResource);
  const auto name = findEntry(*type & ~kSubdirectory, std::nullopt);
  if (!name || !(*name & kSubdirectory)) return refused(kMalformedVersion);
  const auto language = findEntry(*name & ~kSubdirectory, std::nullopt);
  if (!language || (*language & kSubdirectory)) return refused(kMalformedVersion);

  std::array<std::uint8_t, 16> data;  // IMAGE_RESOURCE_DATA_ENTRY
  if (!readResource(*language, data.data(), 16)) return refused(kMalformedVersion);
  const std::uint32_t dataRva = u32(&data[0]);
  const std::uint32_t dataSize = std::min(u32(&data[4]), kMaxVersionInfo);
  const auto dataAt = fileOffset(sections, dataRva, dataSize);
  std::vector<std::uint8_t> versionInfo(dataSize);
  if (!dataAt || !image.read(*dataAt, versionInfo.data(), dataSize))
    return refused(kMalformedVersion);
  return productNamesOfVersionInfo(versionInfo);
}

ProductNames readProductNames(std::span<const std::uint8_t> bytes) {
  const ReadAt read = [bytes](std::uint64_t offset, void* out, std::size_t n) {
    std::memcpy(out, bytes.data() + offset, n);  // the Image checked the range
    return true;
  };
  return readProductNames(read, bytes.size());
}

}  // namespace orv::peinfo
