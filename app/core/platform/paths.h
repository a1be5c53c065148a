// Where the system's files live on this platform. Services take an AppPaths value;
// tests point every folder at a temporary directory.
#pragma once

#include <QString>

namespace orv {

struct AppPaths {
  QString machineDataDir;      // shared with the host and other software on the PC
  QString tempDir;             // the user's temporary folder
  QString webViewUserDataDir;  // the web view's persistent profile folder
  QString executableDir;       // where orv_exam_browser lies

  QString machineFile(const QString& name) const;
  QString tempFile(const QString& name) const;

  static AppPaths forThisPlatform();
#ifndef _WIN32
  // The machine-wide folder on Linux, which the host shares with the module.
  static QString linuxMachineDataDir();
#endif
  // Every folder below `root` (created on demand by the services that write there).
  static AppPaths under(const QString& root);
};

}  // namespace orv
