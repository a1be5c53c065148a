#include "app/core/platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <orv/build_settings.h>

namespace orv {

QString AppPaths::machineFile(const QString& name) const {
  return QDir(machineDataDir).filePath(name);
}

QString AppPaths::tempFile(const QString& name) const { return QDir(tempDir).filePath(name); }

#ifndef Q_OS_WIN
QString AppPaths::linuxMachineDataDir() {
  // Test builds only: an absolute folder in the environment moves the shared files, so tests
  // of the real binaries use a temporary folder. A product build keeps the fixed folder.
  if constexpr (build::kTestOverrides) {
    const QString moved = qEnvironmentVariable(build::kTestMachineDirVariable);
    if (!moved.isEmpty() && QDir::isAbsolutePath(moved)) return QDir::cleanPath(moved);
  }
  return QStringLiteral("/var/lib/talvexor-exam-browser");
}
#endif

AppPaths AppPaths::forThisPlatform() {
  AppPaths p;
#ifdef Q_OS_WIN
  p.machineDataDir = QStringLiteral("C:/ProgramData/TalvexorExamBrowser");
  const QString localAppData = qEnvironmentVariable("LOCALAPPDATA", QDir::homePath());
  p.webViewUserDataDir = QDir(localAppData).filePath("TalvexorExamBrowser/WebView2Session");
#else
  p.machineDataDir = linuxMachineDataDir();
  QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  if (dataHome.isEmpty()) dataHome = QDir::home().filePath(".local/share");
  p.webViewUserDataDir = QDir(dataHome).filePath("TalvexorExamBrowser/WebView2Session");
#endif
  p.tempDir = QDir::tempPath();
  p.executableDir =
      QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
  return p;
}

AppPaths AppPaths::under(const QString& root) {
  const QDir r(root);
  AppPaths p;
  p.machineDataDir = r.filePath("machine");
  p.tempDir = r.filePath("temp");
  p.webViewUserDataDir = r.filePath("userdata/TalvexorExamBrowser/WebView2Session");
  p.executableDir = r.filePath("bin");
  return p;
}

}  // namespace orv
