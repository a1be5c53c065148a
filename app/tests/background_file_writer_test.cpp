#include "app/core/platform/background_file_writer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <memory>
#include <vector>

#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

namespace orv {
namespace {

using Written = std::optional<QString>;

// Writes asked back to back while one runs: each asker completes only once its content or
// newer content is on disk, and the file ends with the newest.
TEST(BackgroundFileWriter, EveryAskerCompletesWithTheNewestContentOnDisk) {
  test::TempDir dir;
  const QString path = dir.path() + QStringLiteral("/log.json");
  BackgroundFileWriter writer(path);
  std::vector<QCoro::Task<Written>> asked;
  for (const char* text : {"one", "two", "three", "four"}) asked.push_back(writer.write(text));
  for (size_t i = 0; i < asked.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(test::runTask(std::move(asked[i])), std::nullopt);
    const QByteArray onDisk = test::readFile(path);
    EXPECT_TRUE(onDisk == "one" || onDisk == "four") << onDisk.toStdString();
    if (i > 0) EXPECT_EQ(onDisk, "four");
  }
}

TEST(BackgroundFileWriter, AFailedWriteIsReportedAndTheNextOneStillWrites) {
  test::TempDir dir;
  const QString folder = dir.path() + QStringLiteral("/sub");
  const QString path = folder + QStringLiteral("/log.json");
  BackgroundFileWriter writer(path);
  ASSERT_TRUE(test::writeFile(folder, "not a folder"));
  EXPECT_NE(test::runTask(writer.write("lost")), std::nullopt);
  ASSERT_TRUE(QFile::remove(folder));
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_EQ(test::runTask(writer.write("kept")), std::nullopt);
  EXPECT_EQ(test::readFile(path), "kept");
}

// The process ends while writes are running and waiting: none of them is dropped.
TEST(BackgroundFileWriter, DestroyingItFinishesWhatWasAsked) {
  test::TempDir dir;
  const QString path = dir.path() + QStringLiteral("/log.json");
  auto writer = std::make_unique<BackgroundFileWriter>(path);
  auto first = writer->write("first");
  auto last = writer->write("last");
  writer.reset();
  EXPECT_EQ(test::readFile(path), "last");
}

}  // namespace
}  // namespace orv
