// The SMBIOS walk on tables built here: the strings the environment monitor reads, and
// tables cut short or malformed.
#include "host/common/smbios.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace orv::host {
namespace {

// One structure: type, formatted area (after the 4-byte header), then its strings.
std::string structure(std::uint8_t type, std::initializer_list<std::uint8_t> formatted,
                      std::initializer_list<const char*> strings) {
  std::string s;
  s += char(type);
  s += char(4 + formatted.size());
  s += std::string("\x01\x00", 2);  // handle
  for (std::uint8_t b : formatted) s += char(b);
  if (strings.size() == 0) s += std::string(2, '\0');
  for (const char* str : strings) s += std::string(str) + '\0';
  if (strings.size() != 0) s += '\0';
  return s;
}

std::vector<std::uint8_t> table(const std::string& structures) {
  std::vector<std::uint8_t> raw = {0, 3, 4, 0};
  const std::uint32_t length = std::uint32_t(structures.size());
  for (int i = 0; i < 4; ++i) raw.push_back(std::uint8_t(length >> (8 * i)));
  raw.insert(raw.end(), structures.begin(), structures.end());
  return raw;
}

TEST(SmbiosVendorStrings, ReadsBiosSystemAndBoardVendorsInTableOrder) {
  const auto raw =
      table(structure(0, {1, 0, 0}, {"SeaBIOS"}) +
            structure(1, {1, 2, 3, 0}, {"QEMU", "Standard PC (Q35 + ICH9, 2009)", "pc-q35-7.2"}) +
            structure(3, {1}, {"QEMU chassis"}) + structure(2, {1}, {"Board Co"}) +
            structure(127, {}, {}));
  EXPECT_EQ(SmbiosVendorStrings(raw.data(), raw.size()),
            (std::vector<std::string>{"SeaBIOS", "QEMU", "Standard PC (Q35 + ICH9, 2009)",
                                      "pc-q35-7.2", "Board Co"}));
}

TEST(SmbiosVendorStrings, AMissingOrOutOfRangeStringNumberIsSkipped) {
  const auto raw = table(structure(1, {0, 5, 1, 0}, {"Only"}));
  EXPECT_EQ(SmbiosVendorStrings(raw.data(), raw.size()), std::vector<std::string>{"Only"});
}

TEST(SmbiosVendorStrings, CutOrMalformedTablesGiveWhatWasReadBefore) {
  const std::string good = structure(0, {1, 0, 0}, {"SeaBIOS"});
  auto cut = table(good + structure(1, {1, 2, 3, 0}, {"QEMU", "PC", "1"}));
  cut.resize(cut.size() - 6);  // inside the second structure's strings
  EXPECT_EQ(SmbiosVendorStrings(cut.data(), cut.size()), std::vector<std::string>{"SeaBIOS"});

  auto bad = table(good + std::string("\x01\x02\x00\x00", 4));  // formatted length below 4
  EXPECT_EQ(SmbiosVendorStrings(bad.data(), bad.size()), std::vector<std::string>{"SeaBIOS"});

  EXPECT_TRUE(SmbiosVendorStrings(nullptr, 0).empty());
  const std::uint8_t tiny[3] = {0, 3, 4};
  EXPECT_TRUE(SmbiosVendorStrings(tiny, sizeof tiny).empty());
}

}  // namespace
}  // namespace orv::host
