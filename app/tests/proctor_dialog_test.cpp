// Which entered codes open the exit, for each kind of session.
#include "app/views/exam/proctor_dialog.h"

#include <gtest/gtest.h>

#include "app/core/models/exit_code_digest.h"

namespace orv {
namespace {

ExamSession sessionWith(std::optional<QString> code, std::optional<QString> hash) {
  return ExamSession("K", "https://example.test/", "t", std::move(code), std::move(hash), {}, "");
}

TEST(ExitCodeAcceptedTest, Table) {
  const ExamSession withCode = sessionWith(QStringLiteral("AB12"), std::nullopt);
  const ExamSession withHash =
      sessionWith(std::nullopt, examServerPasswordHash(QStringLiteral("rahasia")).toUpper());
  const ExamSession cached = sessionWith(std::nullopt, std::nullopt)
                                 .withExitCodeDigest(makeExitCodeDigest("AB12", 100000));
  const ExamSession open = sessionWith(std::nullopt, std::nullopt);
  struct Case {
    const ExamSession* session;
    const char* entered;
    bool accepted;
  } cases[] = {
      {&withCode, "AB12", true},
      {&withCode, "ab12 ", true},  // lower case, trailing blank
      {&withCode, "\tab12\n", true},
      {&withCode, "AB1", false},
      {&withCode, "", false},
      {&withCode, "A B12", false},
      {&withHash, "rahasia", true},  // hash compared without regard
                                     // to case
      {&withHash, " rahasia ", true},
      {&withHash, "RAHASIA", false},  // the password itself keeps
                                      // its case
      {&cached, "ab12", true},
      {&cached, "AB13", false},
      {&open, "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(exitCodeAccepted(*c.session, QString::fromUtf8(c.entered)), c.accepted)
        << "'" << c.entered << "'";
}

TEST(ExitCodeAcceptedTest, ExitCodeWinsOverTheHashAndTheDigest) {
  const ExamSession both =
      ExamSession("K", "u", "t", QStringLiteral("KODE"), examServerPasswordHash("lain"), {}, "")
          .withExitCodeDigest(makeExitCodeDigest("LAIN", 100000));
  EXPECT_TRUE(exitCodeAccepted(both, "kode"));
  EXPECT_FALSE(exitCodeAccepted(both, "lain"));
}

}  // namespace
}  // namespace orv
