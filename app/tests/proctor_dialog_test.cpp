// Which entered codes open the exit, for each kind of session.
#include "app/views/exam/proctor_dialog.h"

#include <gtest/gtest.h>

#include "app/core/models/exit_code_digest.h"
#include "app/core/services/session_cache.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace orv {
namespace {

ExamSession sessionWith(std::optional<QString> code, std::optional<QString> hash) {
  return ExamSession("K", "https://example.test/", "t", std::move(code), std::move(hash), {}, "");
}

TEST(ExitCodeAcceptedTest, Table) {
  const ExamSession withCode = sessionWith(QStringLiteral("AB12"), std::nullopt);
  // Direct sessions keep the exit code of their payload as it was written.
  const ExamSession direct = sessionWith(QStringLiteral("kode-a"), std::nullopt);
  const ExamSession withHash =
      sessionWith(std::nullopt, examServerPasswordHash(QStringLiteral("rahasia")).toUpper());
  const ExamSession cached = sessionWith(std::nullopt, std::nullopt)
                                 .withExitCodeDigest(makeExitCodeDigest("AB12", 100000));
  // A server session with both an exit code and a password hash, online and from the cache
  // (which holds the hash and the code's digest).
  const ExamSession both =
      sessionWith(QStringLiteral("KODE"), examServerPasswordHash(QStringLiteral("lain")));
  const ExamSession bothCached = sessionWith(std::nullopt, examServerPasswordHash("lain"))
                                     .withExitCodeDigest(makeExitCodeDigest("KODE", 100000));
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
      {&direct, "KODE-A", true},
      {&direct, " kode-a", true},
      {&direct, "kode-b", false},
      {&withHash, "rahasia", true},  // hash compared without regard to case
      {&withHash, " rahasia ", true},
      {&withHash, "RAHASIA", false},  // the password itself keeps its case
      {&cached, "ab12", true},
      {&cached, "AB13", false},
      {&both, "kode", true},
      {&both, "lain", true},
      {&both, "LAIN", false},
      {&bothCached, "kode", true},  // offline: the code through its digest
      {&bothCached, "lain", true},
      {&bothCached, "KODE1", false},
      {&open, "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(exitCodeAccepted(*c.session, QString::fromUtf8(c.entered)), c.accepted)
        << "'" << c.entered << "' for exit code "
        << c.session->exitCode().value_or("none").toStdString();
}

// The session as the exit dialog gets it after the cache stood in for the server.
TEST(ExitCodeAcceptedTest, CachedSessionWithCodeAndHashStillTakesTheCode) {
  test::TempDir dir;
  test::FakeClock clock;
  const SessionCache cache(dir.paths().tempDir, {"https://s.test", "s.test"}, clock);
  cache.save("mtk9a", sessionWith(QStringLiteral("KELUAR12"), examServerPasswordHash("sandi")));
  const std::optional<ExamSession> loaded = cache.load("MTK9A");
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(exitCodeAccepted(*loaded, "keluar12"));
  EXPECT_TRUE(exitCodeAccepted(*loaded, "sandi"));
  EXPECT_FALSE(exitCodeAccepted(*loaded, "keluar13"));
}

}  // namespace
}  // namespace orv
