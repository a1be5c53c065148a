#include "host/common/toolkit_environment.h"

#include <array>

#include "orv/build_settings.h"

namespace orv::host {

namespace {

constexpr std::array<std::string_view, 4> kPrefixes{"QT_", "QTWEBENGINE", "QML", "GST_"};

template <typename Char>
bool startsWithIgnoringCase(std::basic_string_view<Char> name, std::string_view prefix) {
  if (name.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    Char c = name[i];
    if (c >= Char('a') && c <= Char('z')) c = Char(c - Char('a') + Char('A'));
    if (c != Char(prefix[i])) return false;
  }
  return true;
}

template <typename Char>
bool isToolkitVariable(std::basic_string_view<Char> name) {
  for (std::string_view prefix : kPrefixes)
    if (startsWithIgnoringCase(name, prefix)) return true;
  return false;
}

template <typename Char>
std::vector<std::basic_string<Char>> variablesIn(
    const std::vector<std::basic_string_view<Char>>& entries) {
  std::vector<std::basic_string<Char>> names;
  for (auto entry : entries) {
    const auto name = entry.substr(0, entry.find(Char('=')));
    if (!name.empty() && isToolkitVariable(name)) names.emplace_back(name);
  }
  return names;
}

}  // namespace

bool IsToolkitVariable(std::string_view name) { return isToolkitVariable(name); }
bool IsToolkitVariable(std::wstring_view name) { return isToolkitVariable(name); }

std::vector<std::string> ToolkitVariablesIn(const std::vector<std::string_view>& entries) {
  return variablesIn(entries);
}
std::vector<std::wstring> ToolkitVariablesIn(const std::vector<std::wstring_view>& entries) {
  return variablesIn(entries);
}

bool ClearsToolkitVariables() { return !build::kTestOverrides; }

}  // namespace orv::host
