// The product-name reader over untrusted bytes: real programs built with the MinGW toolchain
// and windres, the same programs cut short or with damaged headers, and version blocks made
// field by field. A malformed file is refused; nothing is read outside the bytes given.
#include "app/core/platform/pe_version_info.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cstring>
#include <random>

#include "app/core/platform/product_name.h"
#include "tests/support/code_signing_lab.h"
#include "tests/support/qt_print.h"
#include "tests/support/temp_dir.h"

namespace orv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using peinfo::ProductNames;

// ---- VS_VERSIONINFO blocks, made field by field -------------------------------------------

void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = std::uint8_t(v & 0xFF);
  b[at + 1] = std::uint8_t(v >> 8);
}
void push16(Bytes& b, std::uint16_t v) {
  b.push_back(std::uint8_t(v & 0xFF));
  b.push_back(std::uint8_t(v >> 8));
}
void pad4(Bytes& b) {
  while (b.size() % 4) b.push_back(0);
}
Bytes utf16z(std::u16string_view s) {
  Bytes out;
  for (char16_t c : s) push16(out, c);
  push16(out, 0);
  return out;
}

// {wLength, wValueLength, wType, key, padding, value, padding, children}.
Bytes block(std::u16string_view key, const Bytes& value, bool text,
            const std::vector<Bytes>& children = {}) {
  Bytes b(6, 0);
  const Bytes k = utf16z(key);
  b.insert(b.end(), k.begin(), k.end());
  pad4(b);
  b.insert(b.end(), value.begin(), value.end());
  for (const Bytes& child : children) {
    pad4(b);
    b.insert(b.end(), child.begin(), child.end());
  }
  put16(b, 0, std::uint16_t(b.size()));
  put16(b, 2, std::uint16_t(text ? value.size() / 2 : value.size()));
  put16(b, 4, text ? 1 : 0);
  return b;
}
Bytes string(std::u16string_view key, std::u16string_view value) {
  return block(key, utf16z(value), true);
}
Bytes table(std::u16string_view language, const std::vector<Bytes>& strings) {
  return block(language, {}, true, strings);
}
Bytes versionInfo(const std::vector<Bytes>& tables, bool withStringFileInfo = true) {
  Bytes fixed(52, 0);  // VS_FIXEDFILEINFO
  put16(fixed, 0, 0x04BD);
  put16(fixed, 2, 0xFEEF);
  std::vector<Bytes> children;
  if (withStringFileInfo) children.push_back(block(u"StringFileInfo", {}, true, tables));
  children.push_back(
      block(u"VarFileInfo", {}, true, {block(u"Translation", {0x09, 0x04, 0xB0, 0x04}, false)}));
  return block(u"VS_VERSION_INFO", fixed, false, children);
}

struct VersionCase {
  const char* name;
  Bytes data;
  std::vector<std::u16string> names;  // expected; empty: refused with `error`
  std::string_view error;
};
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

std::vector<VersionCase> versionCases() {
  const Bytes edge = string(u"ProductName", u"Microsoft Edge Update");
  const Bytes company = string(u"CompanyName", u"Microsoft Corporation");
  std::vector<VersionCase> cases = {
      {"OneTable", versionInfo({table(u"040904b0", {company, edge})}), {u"Microsoft Edge Update"}},
      {"EveryTableCounts",
       versionInfo({table(u"040904b0", {edge}),
                    table(u"041104b0", {string(u"ProductName", u"Another Product")})}),
       {u"Microsoft Edge Update", u"Another Product"}},
      {"KeyCaseDoesNotMatter",
       versionInfo({table(u"040904b0", {string(u"PRODUCTNAME", u"Microsoft Edge Update")})}),
       {u"Microsoft Edge Update"}},
      {"EmptyNameIsReadAsEmpty",
       versionInfo({table(u"040904b0", {string(u"ProductName", u"")})}),
       {u""}},
      {"NoProductName", versionInfo({table(u"040904b0", {company})}), {}, peinfo::kNoProductName},
      {"NoStringFileInfo", versionInfo({}, false), {}, peinfo::kNoProductName},
      {"WrongRootKey",
       block(u"VS_VERSION_INF0", Bytes(52, 0), false),
       {},
       peinfo::kMalformedVersion},
      {"NoBytes", {}, {}, peinfo::kMalformedVersion},
  };

  // Damage made to a good block after it was made.
  const Bytes good = versionInfo({table(u"040904b0", {company, edge})});
  auto damaged = [&](const char* name, auto change, std::vector<std::u16string> names,
                     std::string_view error) {
    Bytes d = good;
    change(d);
    cases.push_back({name, std::move(d), std::move(names), error});
  };
  damaged(
      "LengthPastTheData", [](Bytes& d) { put16(d, 0, std::uint16_t(d.size() + 4)); }, {},
      peinfo::kMalformedVersion);
  damaged(
      "LengthShorterThanAHeader", [](Bytes& d) { put16(d, 0, 4); }, {}, peinfo::kMalformedVersion);
  damaged(
      "FixedInfoLongerThanTheBlock", [](Bytes& d) { put16(d, 2, 0xFFF0); }, {},
      peinfo::kMalformedVersion);

  {
    // Zero padding after the last string of a table is skipped.
    Bytes padded = table(u"040904b0", {edge});
    padded.insert(padded.end(), 8, 0);
    put16(padded, 0, std::uint16_t(padded.size()));
    cases.push_back(
        {"ZeroPaddingAfterTheLastString", versionInfo({padded}), {u"Microsoft Edge Update"}, {}});
  }
  {
    // A table claiming more bytes than its parent holds.
    Bytes longTable = table(u"040904b0", {edge});
    put16(longTable, 0, std::uint16_t(longTable.size() + 64));
    cases.push_back(
        {"ChildLongerThanItsParent", versionInfo({longTable}), {}, peinfo::kMalformedVersion});
  }
  {
    // A string whose key runs to the end of its block without a terminating zero.
    Bytes unterminated(6, 0);
    for (char16_t c : std::u16string_view(u"ProductName")) push16(unterminated, c);
    put16(unterminated, 0, std::uint16_t(unterminated.size()));
    put16(unterminated, 4, 1);
    cases.push_back({"KeyWithoutItsZero",
                     versionInfo({table(u"040904b0", {unterminated})}),
                     {},
                     peinfo::kMalformedVersion});
  }
  {
    // A text length past the block is cut at the block (compilers disagree on the count).
    Bytes overstated = string(u"ProductName", u"Microsoft Edge Update");
    put16(overstated, 2, 0x7000);
    cases.push_back({"TextLengthPastTheBlock",
                     versionInfo({table(u"040904b0", {overstated})}),
                     {u"Microsoft Edge Update"},
                     {}});
  }
  return cases;
}

class VersionBlocks : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionBlocks, AreReadOrRefused) {
  const VersionCase& c = GetParam();
  const ProductNames r = peinfo::productNamesOfVersionInfo(c.data);
  EXPECT_EQ(r.names, c.names);
  EXPECT_EQ(r.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionBlocks, ::testing::ValuesIn(versionCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VersionBlocksCutShort, EveryShorterPrefixIsRefused) {
  const Bytes good = versionInfo({table(u"040904b0", {string(u"ProductName", u"X")})});
  for (std::size_t n = 0; n < good.size(); ++n) {
    const Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(n));
    const ProductNames r = peinfo::productNamesOfVersionInfo(cut);
    EXPECT_TRUE(r.names.empty()) << n;
    EXPECT_EQ(r.error, peinfo::kMalformedVersion) << n;
  }
}

// ---- Whole programs --------------------------------------------------------------------------

std::uint32_t get32(const Bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16) |
         (std::uint32_t(b[at + 3]) << 24);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
Bytes bytesOf(const QString& path) {
  const QByteArray data = test::readFile(path);
  return Bytes(data.begin(), data.end());
}

class Programs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    lab_ = new test::CodeSigningLab(dir_->path());
    lab_->buildProgram("edge.exe", 0, {}, "Microsoft Edge Update");
    lab_->buildProgram("plain.exe");
    const QString ms =
        lab_->issueCertificate("ms", "/O=Microsoft Corporation/CN=Microsoft Corporation");
    lab_->sign(dir_->file("edge.exe"), ms, dir_->file("edge_signed.exe"));
  }
  static void TearDownTestSuite() {
    delete lab_;
    delete dir_;
  }
  void SetUp() override {
    ASSERT_TRUE(lab_->ok()) << qPrintable(lab_->error());
    edge = bytesOf(dir_->file("edge.exe"));
    ASSERT_GT(edge.size(), 4096u);
  }
  static test::TempDir* dir_;
  static test::CodeSigningLab* lab_;
  Bytes edge;
  const std::vector<std::u16string> expected{u"Microsoft Edge Update"};
};
test::TempDir* Programs::dir_ = nullptr;
test::CodeSigningLab* Programs::lab_ = nullptr;

TEST_F(Programs, TheVersionResourceOfARealProgramIsRead) {
  EXPECT_EQ(peinfo::readProductNames(edge).names, expected);
  // Signing appends a certificate table and rewrites the header's checksum; the name stays.
  EXPECT_EQ(readProductNames(dir_->file("edge_signed.exe")).names,
            QStringList{"Microsoft Edge Update"});

  const ProductNameRead plain = readProductNames(dir_->file("plain.exe"));
  EXPECT_TRUE(plain.names.isEmpty());
  EXPECT_EQ(plain.error, "no version resource");
  QFile text(dir_->file("notes.txt"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write(
      "just some text, long enough to hold a DOS header and more of it ....................");
  text.close();
  EXPECT_EQ(readProductNames(text.fileName()).error, "not a PE file");
  EXPECT_TRUE(readProductNames(dir_->file("missing.exe")).error.startsWith("cannot open"));
}

// The fuzzing seed: a 1.2 KB program linked without a C library, sections 16-byte aligned.
TEST(FuzzSeed, IsAProgramWhoseNameIsRead) {
  const ProductNameRead r = readProductNames(ORV_PE_FUZZ_SEEDS "/edge_update_tiny.exe");
  EXPECT_EQ(r.names, QStringList{"Microsoft Edge Update"}) << r.error;
}

TEST_F(Programs, AProgramCutShortIsRefusedUntilItsResourceIsWhole) {
  bool readOnce = false;
  for (std::size_t n = 0; n <= edge.size(); n += (n < 4096 ? 1 : 97)) {
    const ProductNames r = peinfo::readProductNames(std::span<const std::uint8_t>(edge.data(), n));
    if (r.names.empty()) {
      EXPECT_FALSE(r.error.empty()) << n;
      EXPECT_FALSE(readOnce) << "refused at " << n << " after a shorter prefix was read";
    } else {
      EXPECT_EQ(r.names, expected) << n;
      readOnce = true;
    }
  }
  EXPECT_TRUE(readOnce);
}

struct HeaderDamage {
  const char* name;
  void (*apply)(Bytes&, std::size_t pe);  // `pe`: the offset of "PE\0\0"
  std::string_view error;                 // empty: any refusal
};
void PrintTo(const HeaderDamage& d, std::ostream* os) { *os << d.name; }

// Offsets in a PE32+ (x86-64) image: the optional header follows the 24 bytes of the
// signature and file header; its data directories start 112 bytes in.
constexpr std::size_t kOptional = 24, kRvaCount = kOptional + 108, kResource = kOptional + 128;

const HeaderDamage kHeaderDamage[] = {
    {"DosMagic", [](Bytes& b, std::size_t) { b[0] = 'X'; }, peinfo::kNotPe},
    {"PeOffsetPastTheEnd", [](Bytes& b, std::size_t) { put32(b, 0x3C, 0xFFFFFFF0u); },
     peinfo::kTruncated},
    {"PeOffsetAtTheLastBytes",
     [](Bytes& b, std::size_t) { put32(b, 0x3C, std::uint32_t(b.size() - 10)); },
     peinfo::kTruncated},
    {"PeSignature", [](Bytes& b, std::size_t pe) { b[pe + 1] = 'X'; }, peinfo::kNotPe},
    {"NoSections", [](Bytes& b, std::size_t pe) { put16(b, pe + 6, 0); }, peinfo::kTruncated},
    {"TooManySections", [](Bytes& b, std::size_t pe) { put16(b, pe + 6, 0xFFFF); },
     peinfo::kTruncated},
    {"OptionalHeaderTooShort", [](Bytes& b, std::size_t pe) { put16(b, pe + 20, 1); },
     peinfo::kTruncated},
    {"OptionalHeaderHuge", [](Bytes& b, std::size_t pe) { put16(b, pe + 20, 0xFFFF); }, {}},
    {"UnknownOptionalMagic", [](Bytes& b, std::size_t pe) { put16(b, pe + kOptional, 0x999); },
     peinfo::kNotPe},
    {"TooFewDataDirectories", [](Bytes& b, std::size_t pe) { put32(b, pe + kRvaCount, 2); },
     peinfo::kNoVersionResource},
    {"NoResourceDirectory", [](Bytes& b, std::size_t pe) { put32(b, pe + kResource, 0); },
     peinfo::kNoVersionResource},
    {"ResourceOutsideEverySection",
     [](Bytes& b, std::size_t pe) { put32(b, pe + kResource, 0x7FFFFFF0u); },
     {}},
    {"ResourceAtTheTopOfTheAddressSpace",
     [](Bytes& b, std::size_t pe) { put32(b, pe + kResource, 0xFFFFFFF8u); },
     {}},
    {"ResourceDirectoryTooSmall",
     [](Bytes& b, std::size_t pe) { put32(b, pe + kResource + 4, 8); },
     {}},
};

class DamagedHeaders : public Programs, public ::testing::WithParamInterface<HeaderDamage> {};

TEST_P(DamagedHeaders, AreRefused) {
  const std::size_t pe = get32(edge, 0x3C);
  ASSERT_LT(pe + kResource + 8, edge.size());
  ASSERT_EQ(get32(edge, pe), 0x00004550u);  // "PE\0\0"
  GetParam().apply(edge, pe);
  const ProductNames r = peinfo::readProductNames(edge);
  EXPECT_TRUE(r.names.empty());
  if (GetParam().error.empty())
    EXPECT_FALSE(r.error.empty());
  else
    EXPECT_EQ(r.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedHeaders, ::testing::ValuesIn(kHeaderDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// Random damage to the headers and the resource section: every result is a refusal or a
// list of names, and each read stays inside the file (checked by the reader given).
TEST_F(Programs, RandomDamageNeverReadsOutsideTheFile) {
  std::mt19937 random(20261226);
  const std::size_t rsrcEnd = edge.size();
  for (int round = 0; round < 3000; ++round) {
    Bytes damaged = edge;
    const int flips = 1 + int(random() % 8);
    for (int i = 0; i < flips; ++i) {
      // Most damage where the reader looks: the first 1 KiB and the last 16 KiB (resources).
      const std::size_t at = random() % 2
                                 ? random() % 1024
                                 : rsrcEnd - 1 - random() % std::min<std::size_t>(16384, rsrcEnd);
      damaged[at] = std::uint8_t(random());
    }
    bool outside = false;
    const peinfo::ReadAt read = [&](std::uint64_t offset, void* out, std::size_t n) {
      if (offset > damaged.size() || n > damaged.size() - offset) {
        outside = true;
        return false;
      }
      std::memcpy(out, damaged.data() + offset, n);
      return true;
    };
    const ProductNames r = peinfo::readProductNames(read, damaged.size());
    ASSERT_FALSE(outside) << "round " << round;
    EXPECT_TRUE(r.names.empty() != r.error.empty()) << "round " << round;
  }
}

// ---- The rule --------------------------------------------------------------------------------

struct NameCase {
  const char* name;
  QStringList found;
  bool accepted;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ProductNameRule : public ::testing::TestWithParam<NameCase> {};

TEST_P(ProductNameRule, ComparesTrimmedIgnoringCase) {
  const QStringList accepted{"Microsoft Edge Update", "Microsoft Edge WebView2 Runtime"};
  EXPECT_EQ(productNamesAccepted(GetParam().found, accepted), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProductNameRule,
    ::testing::Values(NameCase{"Exact", {"Microsoft Edge Update"}, true},
                      NameCase{"BlanksAndCase", {"  microsoft EDGE update\t"}, true},
                      NameCase{"Second", {"Microsoft Edge WebView2 Runtime"}, true},
                      NameCase{"BothTablesAccepted",
                               {"Microsoft Edge Update", "Microsoft Edge WebView2 Runtime"},
                               true},
                      NameCase{"OtherProduct", {"Microsoft Teams"}, false},
                      NameCase{"Prefix", {"Microsoft Edge"}, false},
                      NameCase{"Longer", {"Microsoft Edge Update Helper"}, false},
                      NameCase{"InnerBlanksCount", {"Microsoft  Edge Update"}, false},
                      NameCase{"OneTableWrong", {"Microsoft Edge Update", "Evil"}, false},
                      NameCase{"Empty", {""}, false}, NameCase{"None", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv
