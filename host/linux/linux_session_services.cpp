#include "host/linux/linux_session_services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <iostream>

#include "app/core/platform/paths.h"
#include "host/common/session_files.h"

namespace orv::host::linux_host {

namespace {

QString machineFile(const SessionFolders& f, const char* name) {
  return QDir(QString::fromStdString(f.machineDataDir)).filePath(QString::fromLatin1(name));
}

// A program this system can start: an ELF binary or a script with its interpreter line. The
// start is delayed, so anything else (a Windows setup program) would fail after we had
// already answered that it runs, and the module would end for nothing.
bool isRunnableHere(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = f.read(4);
  return head == QByteArrayLiteral(
                     "\x7f"
                     "ELF") ||
         head.startsWith("#!");
}

}  // namespace

SessionFolders SessionFolders::forThisMachine() {
  // The same folders the module writes to.
  const AppPaths paths = AppPaths::forThisPlatform();
  return {paths.machineDataDir.toStdString(), paths.webViewUserDataDir.toStdString()};
}

void WriteOverride(const SessionFolders& folders, int64_t nowMs, std::string_view reason) {
  QDir().mkpath(QString::fromStdString(folders.machineDataDir));
  DeleteMarker(folders);
  QSaveFile file(machineFile(folders, kProctorOverrideName));
  const std::string text = FormatProctorOverride(nowMs, reason);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) < 0 ||
      !file.commit()) {
    // The host has no error log of its own: one line for whoever started it.
    std::cerr << "orv_exam_browser: cannot write " << file.fileName().toStdString() << ": "
              << file.errorString().toStdString() << std::endl;
  }
}

void DeleteMarker(const SessionFolders& folders) {
  QFile::remove(machineFile(folders, kSessionMarkerName));
}

void ScheduleWipe(const SessionFolders& folders) {
  if (folders.webViewSessionDir.empty()) return;
  // The folder travels as $1, so nothing in its name is read by the shell.
  QProcess::startDetached(
      QStringLiteral("/bin/sh"),
      {QStringLiteral("-c"), QStringLiteral("sleep 2; rm -rf -- \"$1\""),
       QStringLiteral("orv-session-wipe"), QString::fromStdString(folders.webViewSessionDir)});
}

bool LaunchInstallerDetached(const std::string& installerPath, const std::string& logPath) {
  if (installerPath.empty()) return false;
  const QFileInfo installer(QString::fromStdString(installerPath));
  if (!installer.isFile() || !installer.isExecutable()) return false;
  if (!isRunnableHere(installer.absoluteFilePath())) return false;
  QStringList args{QStringLiteral("-c"), QStringLiteral("sleep 1; exec \"$0\" \"$@\""),
                   installer.absoluteFilePath()};
  if (!logPath.empty()) args << QStringLiteral("--log=%1").arg(QString::fromStdString(logPath));
  return QProcess::startDetached(QStringLiteral("/bin/sh"), args);
}

void MaximizeVolume() {
  const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
  if (pactl.isEmpty()) return;
  QProcess::startDetached(pactl, {"set-sink-mute", "@DEFAULT_SINK@", "0"});
  QProcess::startDetached(pactl, {"set-sink-volume", "@DEFAULT_SINK@", "100%"});
}

}  // namespace orv::host::linux_host
