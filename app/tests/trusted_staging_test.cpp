// Installers are copied into a folder only root can change before they are checked, so the
// checked file is the one that starts.
#include "app/core/platform/trusted_staging.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "tests/support/temp_dir.h"

namespace orv {
namespace {

mode_t modeOf(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
  return st.st_mode & 07777;
}

class TrustedStagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    paths_ = tmp_.paths();
    source_ = QDir(paths_.tempDir).filePath(QStringLiteral("setup.exe"));
    ASSERT_TRUE(test::writeFile(source_, "MZ installer bytes"));
  }
  const StagedFile* staged(const std::variant<StagedFile, StagingError>& r) {
    if (const auto* e = std::get_if<StagingError>(&r)) {
      ADD_FAILURE() << e->reason.toStdString();
      return nullptr;
    }
    return &std::get<StagedFile>(r);
  }
  // The product trusts root's folders only. Run as another user, the suite trusts that user
  // instead, so that the rules below hold the same way without root; the product's own owner
  // rule is checked on its own (TheProductTrustsRootsFoldersOnly).
  std::variant<StagedFile, StagingError> stage(const QString& source) {
    return ::geteuid() == 0 ? stageTrustedCopy(paths_, source)
                            : stageTrustedCopy(paths_, source, ::geteuid());
  }
  QString refusal(const std::variant<StagedFile, StagingError>& r) {
    if (const auto* e = std::get_if<StagingError>(&r)) return e->reason;
    ADD_FAILURE() << "staged " << std::get<StagedFile>(r).path.toStdString();
    return {};
  }

  test::TempDir tmp_;
  AppPaths paths_;
  QString source_;
};

TEST_F(TrustedStagingTest, CopiesIntoAFolderNobodyElseCanWriteAndReplacesAnEarlierCopy) {
  const auto first = stage(source_);
  const StagedFile* file = staged(first);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->path, QDir(trustedStagingDir(paths_)).filePath(QStringLiteral("setup.exe")));
  EXPECT_EQ(test::readFile(file->path), QByteArray("MZ installer bytes"));
  EXPECT_EQ(modeOf(trustedStagingDir(paths_)), 0700u);
  EXPECT_EQ(modeOf(file->path), 0700u) << "the copy must be startable by its owner only";

  // The student's copy changes after staging: the staged one does not.
  ASSERT_TRUE(test::writeFile(source_, "swapped"));
  EXPECT_EQ(test::readFile(file->path), QByteArray("MZ installer bytes"));
  const auto second = stage(source_);
  ASSERT_NE(staged(second), nullptr);
  EXPECT_EQ(test::readFile(file->path), QByteArray("swapped"));
  EXPECT_EQ(QDir(trustedStagingDir(paths_)).entryList(QDir::Files | QDir::Hidden).size(), 1)
      << "no temporary copy is left behind";
}

TEST_F(TrustedStagingTest, ALooseFolderOfOurOwnIsTakenBack) {
  ASSERT_TRUE(QDir().mkpath(trustedStagingDir(paths_)));
  ASSERT_EQ(::chmod(QFile::encodeName(trustedStagingDir(paths_)).constData(), 0777), 0);
  ASSERT_NE(staged(stage(source_)), nullptr);
  EXPECT_EQ(modeOf(trustedStagingDir(paths_)) & 022, 0u);
}

// The student's own folder is no safer than the temporary one, wherever it sits.
TEST_F(TrustedStagingTest, TheProductTrustsRootsFoldersOnly) {
  ASSERT_TRUE(QDir().mkpath(trustedStagingDir(paths_)));
  const QByteArray staging = QFile::encodeName(trustedStagingDir(paths_));
  // Not root, the folders are the running user's own, as a student's would be.
  if (::geteuid() == 0) ASSERT_EQ(::chown(staging.constData(), 4242, 4242), 0);
  EXPECT_TRUE(refusal(stageTrustedCopy(paths_, source_)).contains("does not belong to root"));
  EXPECT_TRUE(QDir(trustedStagingDir(paths_)).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(TrustedStagingTest, AFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  const uid_t student = 4242;
  ASSERT_TRUE(QDir().mkpath(trustedStagingDir(paths_)));
  const QByteArray staging = QFile::encodeName(trustedStagingDir(paths_));
  const QByteArray machine = QFile::encodeName(paths_.machineDataDir);
  ASSERT_EQ(::chown(staging.constData(), student, student), 0);
  EXPECT_TRUE(refusal(stageTrustedCopy(paths_, source_)).contains("does not belong to root"));
  ASSERT_EQ(::chown(staging.constData(), 0, 0), 0);
  ASSERT_EQ(::chown(machine.constData(), student, student), 0);
  EXPECT_TRUE(refusal(stageTrustedCopy(paths_, source_)).contains("does not belong to root"));
  ASSERT_EQ(::chown(machine.constData(), 0, 0), 0);
  EXPECT_NE(staged(stageTrustedCopy(paths_, source_)), nullptr);
}

TEST_F(TrustedStagingTest, PlantedLinksAreNeverFollowed) {
  const QString elsewhere = tmp_.file(QStringLiteral("elsewhere"));
  ASSERT_TRUE(QDir().mkpath(elsewhere));

  // The folder itself planted as a link to a folder the student controls.
  ASSERT_TRUE(QDir().mkpath(paths_.machineDataDir));
  ASSERT_TRUE(QFile::link(elsewhere, trustedStagingDir(paths_)));
  EXPECT_TRUE(refusal(stage(source_)).contains(QStringLiteral("not a folder")));
  EXPECT_TRUE(QDir(elsewhere).isEmpty());
  ASSERT_TRUE(QFile::remove(trustedStagingDir(paths_)));

  // A link at the copy's own name is replaced, its target untouched.
  ASSERT_TRUE(QDir().mkpath(trustedStagingDir(paths_)));
  const QString victim = QDir(elsewhere).filePath(QStringLiteral("victim"));
  ASSERT_TRUE(test::writeFile(victim, "keep"));
  const QString target = QDir(trustedStagingDir(paths_)).filePath(QStringLiteral("setup.exe"));
  ASSERT_TRUE(QFile::link(victim, target));
  ASSERT_NE(staged(stage(source_)), nullptr);
  EXPECT_EQ(test::readFile(victim), QByteArray("keep"));
  EXPECT_FALSE(QFileInfo(target).isSymLink());
  EXPECT_EQ(test::readFile(target), QByteArray("MZ installer bytes"));

  // The downloaded file itself a link to something else.
  const QString linkedSource = QDir(paths_.tempDir).filePath(QStringLiteral("linked.exe"));
  ASSERT_TRUE(QFile::link(victim, linkedSource));
  EXPECT_FALSE(refusal(stage(linkedSource)).isEmpty());
}

TEST_F(TrustedStagingTest, RefusesWhatCannotBeCopiedSafely) {
  EXPECT_FALSE(refusal(stage(QDir(paths_.tempDir).filePath("missing.exe"))).isEmpty());
  EXPECT_FALSE(refusal(stage(paths_.tempDir + "/.hidden")).isEmpty());
  EXPECT_FALSE(refusal(stage(paths_.tempDir)).isEmpty()) << "a folder";
}

}  // namespace
}  // namespace orv
