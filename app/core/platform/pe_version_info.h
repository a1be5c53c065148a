// The "ProductName" strings of a Windows program's version resource (VS_VERSIONINFO), read
// from the file's bytes without loading it. The bytes are untrusted (a download): every
// offset and length is checked against the file, loops are bounded, and a malformed or
// truncated file is refused rather than read past its end. Plain C++, no Qt, so the Windows
// build and its tests under Wine use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::peinfo {

// Reads `size` bytes at `offset` into `out`; false when the source holds fewer.
using ReadAt = std::function<bool(std::uint64_t offset, void* out, std::size_t size)>;

struct ProductNames {
  // Every StringFileInfo table's ProductName, in file order; empty when refused.
  std::vector<std::u16string> names;
  std::string_view error;  // why none were read; empty when `names` is not
};

// Refusal reasons (for the log, not for the student).
inline constexpr std::string_view kNotPe = "not a PE file";
inline constexpr std::string_view kTruncated = "headers truncated or out of range";
inline constexpr std::string_view kNoVersionResource = "no version resource";
inline constexpr std::string_view kMalformedVersion = "malformed version resource";
inline constexpr std::string_view kNoProductName = "no ProductName in the version resource";

// `fileSize` bounds every offset; `read` is asked only for ranges inside it.
ProductNames readProductNames(const ReadAt& read, std::uint64_t fileSize);
// The same over bytes in memory.
ProductNames readProductNames(std::span<const std::uint8_t> image);

// The ProductName strings of a VS_VERSIONINFO block alone (the resource's data).
ProductNames productNamesOfVersionInfo(std::span<const std::uint8_t> versionInfo);

}  // namespace orv::peinfo
