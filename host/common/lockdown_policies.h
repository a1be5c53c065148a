// The registry side of the lockdown as data: the values set while it is in force and the
// changes that undo it, each applied by one loop over a PolicyRegistry.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace orv::host {

enum class Hive : uint8_t { CurrentUser, LocalMachine };

// A REG_DWORD value.
struct PolicyValue {
  Hive hive;
  std::string_view key;
  std::string_view name;
  uint32_t data;
};

struct PolicyRemoval {
  enum class Kind : uint8_t { Delete, SetDword };
  Kind kind;
  Hive hive;
  std::string_view key;
  std::string_view name;
  uint32_t data;  // SetDword only
};

// The registry operations the loops need. Implementations ignore every failure: a key that
// cannot be opened or created is skipped and the next row follows.
class PolicyRegistry {
 public:
  virtual ~PolicyRegistry() = default;
  // Creates the key when it is missing.
  virtual void SetDword(Hive hive, std::string_view key, std::string_view name, uint32_t data) = 0;
  // Only opens an existing key; a missing key or value is not an error.
  virtual void DeleteValue(Hive hive, std::string_view key, std::string_view name) = 0;
};

std::span<const PolicyValue> LockdownPolicyValues();
std::span<const PolicyRemoval> LockdownPolicyRemovals();

void ApplyLockdownPolicies(PolicyRegistry& registry);
void RemoveLockdownPolicies(PolicyRegistry& registry);

}  // namespace orv::host
