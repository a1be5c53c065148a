// Which entered codes open the exit, for each kind of session.
#include "app/views/exam/proctor_dialog.h"

#include <gtest/gtest.h>

#include "app/core/models/exit_code_digest.h"
#include "app/core/services/session_cache.h"
#include "app/views/exam/exit_code_attempts.h"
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

// Every fifth wrong code in a row starts a lockout, each twice the one before up to ten
// minutes; a right code starts over, also the count of wrong codes in a row.
TEST(ExitCodeAttemptsTest, LockoutsDoubleUpToTenMinutesAndARightCodeStartsOver) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  test::FakeClock clock;
  ExitCodeAttempts attempts(clock);
  const auto lockoutAfterFive = [&]() -> std::optional<milliseconds> {
    for (int i = 0; i < 4; ++i)
      if (attempts.recordWrong()) return milliseconds(-1);
    return attempts.recordWrong();
  };
  std::vector<milliseconds> waits;
  for (int i = 0; i < 7; ++i) {
    const auto wait = lockoutAfterFive();
    ASSERT_TRUE(wait);
    waits.push_back(*wait);
    EXPECT_TRUE(attempts.lockedOut());
    EXPECT_EQ(attempts.remaining(), *wait);
    clock.advance(*wait - milliseconds(1));
    EXPECT_TRUE(attempts.lockedOut()) << "a millisecond before its end";
    clock.advance(milliseconds(1));
    EXPECT_FALSE(attempts.lockedOut());
  }
  EXPECT_EQ(waits, (std::vector<milliseconds>{seconds(30), seconds(60), seconds(120), seconds(240),
                                              seconds(480), seconds(600), seconds(600)}));

  attempts.recordRight();
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(attempts.recordWrong());
  attempts.recordRight();
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(attempts.recordWrong()) << "the row started over";
  EXPECT_EQ(attempts.recordWrong(), std::optional<milliseconds>(seconds(30)));
}

TEST(ExitCodeAttemptsTest, CountdownTextRoundsUpToWholeSeconds) {
  using std::chrono::milliseconds;
  const std::pair<milliseconds, const char*> cases[] = {{milliseconds(30000), "0:30"},
                                                        {milliseconds(29001), "0:30"},
                                                        {milliseconds(1), "0:01"},
                                                        {milliseconds(600000), "10:00"},
                                                        {milliseconds(61000), "1:01"}};
  for (const auto& [remaining, shown] : cases)
    EXPECT_EQ(ProctorDialog::lockoutText(remaining),
              QStringLiteral("Terlalu banyak kode salah. Coba lagi dalam %1.").arg(shown))
        << remaining.count();
}

}  // namespace
}  // namespace orv
