// Both diagnostics logs survive the process being killed at any moment: each file always
// parses and holds a prefix of what was logged, including everything whose log call finished.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <random>

#include "app/core/services/activity_logger.h"
#include "app/core/services/error_reporter_service.h"
#include "tests/support/temp_dir.h"

namespace orv {
namespace {

// The last number the child reported as fully logged, or -1.
int lastReported(const QByteArray& output) {
  int last = -1;
  for (const QByteArray& line : output.split('\n')) {
    bool ok = false;
    const int n = line.toInt(&ok);
    if (ok) last = n;
  }
  return last;
}

// A missing file is an empty log (the child may die before its first write); a file that
// exists must hold a whole JSON array.
std::optional<Json> parseFile(const QString& path) {
  if (!QFile::exists(path)) return Json::array();
  const Json j = Json::parse(test::readFile(path).toStdString(), nullptr, false);
  if (j.is_discarded() || !j.is_array()) return std::nullopt;
  return j;
}

TEST(LogCrashSafety, KilledWriterLeavesAPrefixInBothFiles) {
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    test::TempDir dir;
    const AppPaths paths = dir.paths();
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(ORV_LOG_WRITER_CHILD, {dir.path()});
    ASSERT_TRUE(child.waitForStarted(5000));
    QByteArray output;
    while (!output.contains("ready\n")) {
      ASSERT_TRUE(child.waitForReadyRead(5000)) << "child never got ready";
      output += child.readAllStandardOutput();
    }
    QThread::msleep(std::uniform_int_distribution<int>(0, 40)(random));
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(5000));
    output += child.readAllStandardOutput();
    const int reported = lastReported(output);

    const auto activity = parseFile(paths.tempFile(kActivityLogFile));
    ASSERT_TRUE(activity) << "activity log does not parse";
    ASSERT_GE(activity->size(), 1u);
    EXPECT_EQ((*activity)[0]["category"], "SYSTEM");
    const int activityCount = int(activity->size()) - 1;  // entries "0" .. "activityCount-1"
    for (int i = 0; i < activityCount; ++i)
      ASSERT_EQ((*activity)[i + 1]["message"], std::to_string(i));
    EXPECT_GE(activityCount - 1, reported) << "a finished log call is on disk";
    EXPECT_LE(activityCount - 1, reported + 1);

    const auto errors = parseFile(paths.tempFile(kErrorLogFile));
    ASSERT_TRUE(errors) << "error log does not parse";
    const int errorCount =
        errors->empty() ? 0 : std::stoi((*errors)[0]["message"].get<std::string>()) + 1;
    ASSERT_EQ(int(errors->size()), std::min(errorCount, kErrorLogFileItems));
    for (size_t i = 0; i < errors->size(); ++i)
      ASSERT_EQ((*errors)[i]["message"], std::to_string(errorCount - 1 - int(i)));
    EXPECT_GE(errorCount - 1, reported);
    EXPECT_TRUE(errorCount == activityCount || errorCount == activityCount - 1);
  }
}

}  // namespace
}  // namespace orv
