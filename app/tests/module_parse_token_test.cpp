#include <gtest/gtest.h>

#include <QStringList>

#include "app/main/module_main.h"

namespace orv {
namespace {

struct TokenCase {
  const char* name;
  QStringList arguments;
  std::optional<QString> expected;
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class ParseInitialToken : public ::testing::TestWithParam<TokenCase> {};

TEST_P(ParseInitialToken, FindsTheFirstTokenOnTheCommandLine) {
  EXPECT_EQ(_parseInitialToken(GetParam().arguments), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ParseInitialToken,
    ::testing::Values(
        TokenCase{"Empty", {}, std::nullopt},
        TokenCase{"EqualsForm", {"--token=AB12C"}, QString("AB12C")},
        TokenCase{"EqualsFormTrimmedBothWays", {"  --token=  AB12C \t"}, QString("AB12C")},
        TokenCase{"SeparateForm", {"--token", " XY99 "}, QString("XY99")},
        // Too short to carry a token, and the next argument is no option.
        TokenCase{"BareEqualsThenCode", {"--token=", "ABCDE"}, std::nullopt},
        TokenCase{"BlankEqualsValue", {"--token=   "}, std::nullopt},
        // A blank value gives nothing; the arguments after it are still examined.
        TokenCase{
            "BlankSeparateValueThenEqualsForm", {"--token", "  ", "--token=LATE"}, QString("LATE")},
        TokenCase{"SeparateFormAtTheEnd", {"--on-default-desktop", "--token"}, std::nullopt},
        // The value after "--token" is taken as it is, even when it looks like an option.
        TokenCase{"SeparateValueLooksLikeOption", {"--token", "--token=X"}, QString("--token=X")},
        TokenCase{"FirstMatchWins", {"--token=ONE", "--token=TWO"}, QString("ONE")},
        TokenCase{"OtherArgumentsIgnored",
                  {"--on-default-desktop", "--no-default-desktop-relaunch", "--token=Q1"},
                  QString("Q1")},
        TokenCase{
            "OnlyExactOptionName", {"--tokens", "ABC", "-token=ABC", "--TOKEN=ABC"}, std::nullopt},
        TokenCase{"ValueIsNotNormalised",
                  {"--token=https://ujian.example/x?a=1 b"},
                  QString("https://ujian.example/x?a=1 b")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv
