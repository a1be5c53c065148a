// The registry as the policy loops see it, on the real HKCU and HKLM.
#pragma once

#include "host/common/lockdown_policies.h"

namespace orv::host::win {

// Allocates nothing: it runs on the crash and console-control paths too.
class Win32PolicyRegistry final : public PolicyRegistry {
 public:
  void SetDword(Hive hive, std::string_view key, std::string_view name, uint32_t data) override;
  void DeleteValue(Hive hive, std::string_view key, std::string_view name) override;
};

// Passes on the rows of one hive only, for the restore runs that each own one hive.
class OneHiveRegistry final : public PolicyRegistry {
 public:
  OneHiveRegistry(PolicyRegistry& registry, Hive hive) : registry_(registry), hive_(hive) {}
  void SetDword(Hive hive, std::string_view key, std::string_view name, uint32_t data) override {
    if (hive == hive_) registry_.SetDword(hive, key, name, data);
  }
  void DeleteValue(Hive hive, std::string_view key, std::string_view name) override {
    if (hive == hive_) registry_.DeleteValue(hive, key, name);
  }

 private:
  PolicyRegistry& registry_;
  Hive hive_;
};

}  // namespace orv::host::win
