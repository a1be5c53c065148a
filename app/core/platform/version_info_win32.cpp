#include "app/core/platform/version_info_win32.h"

#ifdef _WIN32

// clang-format off
#include <windows.h>
#include <winver.h>
// clang-format on

#include <cwchar>
#include <vector>

namespace orv::win32 {

namespace {

struct Translation {
  WORD language;
  WORD codePage;
};

}  // namespace

peinfo::ProductNames productNamesOfFile(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return {{}, peinfo::kNoVersionResource};
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
    return {{}, peinfo::kNoVersionResource};

  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) || !value ||
      length < sizeof(Translation))
    return {{}, peinfo::kNoProductName};
  const auto* translations = static_cast<const Translation*>(value);
  const UINT count = length / sizeof(Translation);

  peinfo::ProductNames out;
  for (UINT i = 0; i < count; ++i) {
    wchar_t query[64];
    std::swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\ProductName",
                  unsigned(translations[i].language), unsigned(translations[i].codePage));
    void* text = nullptr;
    UINT chars = 0;
    if (!VerQueryValueW(block.data(), query, &text, &chars) || !text) continue;
    const auto* name = static_cast<const wchar_t*>(text);
    std::u16string found;
    // `chars` may count the terminating zero; the string ends at the first zero either way.
    for (UINT c = 0; c < chars && name[c] != 0; ++c) found.push_back(char16_t(name[c]));
    out.names.push_back(std::move(found));
  }
  if (out.names.empty()) out.error = peinfo::kNoProductName;
  return out;
}

}  // namespace orv::win32

#endif  // _WIN32
