// The module's one file writer, against links planted where it writes: the user's temporary
// folder is open to anyone logged on to the PC.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/core/platform/atomic_file.h"
#include "tests/support/temp_dir.h"

namespace orv {
namespace {

struct PlantedCase {
  const char* name;
  // Leaves something at `target`; `outside` is a file that is not the writer's to touch.
  void (*plant)(const QString& target, const QString& outside);
  bool written;  // the write succeeds (and the target then holds the new bytes)
};
void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }

void nothing(const QString&, const QString&) {}
void oldFile(const QString& target, const QString&) { test::writeFile(target, "old"); }
void symlinkToOutside(const QString& target, const QString& outside) {
  ASSERT_EQ(
      ::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(target).constData()), 0);
}
void danglingSymlink(const QString& target, const QString& outside) {
  QFile::remove(outside);
  symlinkToOutside(target, outside);
}
void hardLinkToOutside(const QString& target, const QString& outside) {
  ASSERT_EQ(::link(QFile::encodeName(outside).constData(), QFile::encodeName(target).constData()),
            0);
}
void folder(const QString& target, const QString&) { QDir().mkpath(target); }

const PlantedCase kCases[] = {
    {"NewFile", &nothing, true},
    {"ExistingFile", &oldFile, true},
    {"SymlinkToAnotherFile", &symlinkToOutside, false},
    {"DanglingSymlink", &danglingSymlink, false},
    {"HardLinkToAnotherFile", &hardLinkToOutside, true},
    {"Folder", &folder, false},
};

class AtomicFileTest : public testing::TestWithParam<PlantedCase> {};

TEST_P(AtomicFileTest, NeverWritesThroughALink) {
  const PlantedCase& c = GetParam();
  test::TempDir dir;
  const QString target = dir.file("temp/talvexor_activity_1hour.json");
  const QString outside = dir.file("outside.txt");
  QDir().mkpath(dir.file("temp"));
  ASSERT_TRUE(test::writeFile(outside, "not yours"));
  c.plant(target, outside);

  const std::optional<QString> error = writeFileAtomically(target, "[1,2]");
  EXPECT_EQ(!error, c.written) << (error ? error->toStdString() : "written");
  if (c.written) EXPECT_EQ(test::readFile(target), "[1,2]");
  // Whatever stood there, the file outside keeps its bytes or stays missing.
  if (QFileInfo::exists(outside)) {
    EXPECT_EQ(test::readFile(outside), "not yours");
  } else {
    EXPECT_FALSE(QFileInfo(outside).exists()) << "the dangling link's target was created";
  }
  const QStringList left = QDir(dir.file("temp")).entryList({"*.tmp"}, QDir::Files | QDir::Hidden);
  EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Planted, AtomicFileTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PlantedCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(AtomicFileFolderTest, MissingFoldersAreCreatedAndAFileInTheWayIsAnError) {
  test::TempDir dir;
  EXPECT_FALSE(writeFileAtomically(dir.file("a/b/c.json"), "{}"));
  EXPECT_EQ(test::readFile(dir.file("a/b/c.json")), "{}");
  ASSERT_TRUE(test::writeFile(dir.file("file"), "x"));
  EXPECT_TRUE(writeFileAtomically(dir.file("file/c.json"), "{}"));
}

}  // namespace
}  // namespace orv
