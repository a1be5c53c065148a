#include "host/windows/policy_registry.h"

#include <windows.h>

#include <cstring>

namespace orv::host::win {

namespace {

// Registry names are ASCII literals; copied into stack buffers so nothing allocates.
class NulTerminated {
 public:
  explicit NulTerminated(std::string_view text) {
    const size_t n = text.size() < sizeof(buffer_) - 1 ? text.size() : sizeof(buffer_) - 1;
    std::memcpy(buffer_, text.data(), n);
    buffer_[n] = '\0';
  }
  const char* get() const { return buffer_; }

 private:
  char buffer_[128];
};

HKEY RootOf(Hive hive) {
  return hive == Hive::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

}  // namespace

void Win32PolicyRegistry::SetDword(Hive hive, std::string_view key, std::string_view name,
                                   uint32_t data) {
  HKEY handle = nullptr;
  if (RegCreateKeyExA(RootOf(hive), NulTerminated(key).get(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_WRITE, nullptr, &handle, nullptr) != ERROR_SUCCESS) {
    return;
  }
  const DWORD value = data;
  RegSetValueExA(handle, NulTerminated(name).get(), 0, REG_DWORD,
                 reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(handle);
}

void Win32PolicyRegistry::DeleteValue(Hive hive, std::string_view key, std::string_view name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(RootOf(hive), NulTerminated(key).get(), 0, KEY_WRITE, &handle) !=
      ERROR_SUCCESS) {
    return;
  }
  RegDeleteValueA(handle, NulTerminated(name).get());
  RegCloseKey(handle);
}

}  // namespace orv::host::win
