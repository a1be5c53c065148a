#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>

#include "host/linux/linux_session_services.h"

namespace orv::host::linux_host {
namespace {

using namespace std::chrono_literals;

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    QThread::msleep(50);
  }
  return done();
}

class SessionServicesTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  SessionFolders folders{tmp.filePath("machine data").toStdString(),
                         tmp.filePath("profile \"x\" $(touch pwned) ;rm").toStdString()};
};

TEST_F(SessionServicesTest, OverrideFileHoldsTheExactTextAndTheMarkerIsDeletedFirst) {
  const QString marker = tmp.filePath("machine data/active_session.json");
  ASSERT_TRUE(QDir().mkpath(tmp.filePath("machine data")));
  QFile m(marker);
  ASSERT_TRUE(m.open(QIODevice::WriteOnly));
  m.close();

  WriteOverride(folders, 1000, "master_hotkey");
  EXPECT_EQ(readAll(tmp.filePath("machine data/proctor_override.json")),
            "{\"override_until_ms\":601000,\"reason\":\"master_hotkey\"}\n");
  EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(SessionServicesTest, WipeRemovesAFolderWhoseNameAShellWouldReadAndNothingElse) {
  const QString profile = QString::fromStdString(folders.webViewSessionDir);
  ASSERT_TRUE(QDir().mkpath(profile + "/Default"));
  ScheduleWipe(folders);
  EXPECT_TRUE(QDir(profile).exists()) << "the wipe waits before removing";
  EXPECT_TRUE(waitFor([&] { return !QDir(profile).exists(); }, 6s));
  EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
  EXPECT_TRUE(QDir(tmp.path()).exists());
}

TEST_F(SessionServicesTest, InstallerStartsDetachedWithItsLogArgument) {
  const QString record = tmp.filePath("args.txt");
  const QString installer = tmp.filePath("setup with spaces.sh");
  QFile script(installer);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(record).toUtf8());
  script.close();
  script.setPermissions(script.permissions() | QFileDevice::ExeOwner);

  EXPECT_TRUE(LaunchInstallerDetached(installer.toStdString(), "/tmp/update log.txt"));
  ASSERT_TRUE(waitFor([&] { return QFile::exists(record) && !readAll(record).isEmpty(); }, 5s));
  EXPECT_EQ(readAll(record), "--log=/tmp/update log.txt\n");
}

TEST_F(SessionServicesTest, InstallerThatIsMissingOrNotExecutableIsRefused) {
  EXPECT_FALSE(LaunchInstallerDetached("", ""));
  EXPECT_FALSE(LaunchInstallerDetached(tmp.filePath("missing").toStdString(), ""));
  QFile plain(tmp.filePath("plain.txt"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  EXPECT_FALSE(LaunchInstallerDetached(plain.fileName().toStdString(), ""));
}

TEST_F(SessionServicesTest, WindowsSetupProgramIsRefusedEvenWhenExecutable) {
  QFile setup(tmp.filePath("Talvexor_Exam_Windows_Setup_v232.exe"));
  ASSERT_TRUE(setup.open(QIODevice::WriteOnly));
  setup.write(QByteArray("MZ") + QByteArray(1000, '\0'));
  setup.close();
  setup.setPermissions(setup.permissions() | QFileDevice::ExeOwner);
  EXPECT_FALSE(LaunchInstallerDetached(setup.fileName().toStdString(), "/tmp/update.log"));
}

}  // namespace
}  // namespace orv::host::linux_host
