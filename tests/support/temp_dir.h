// A temporary folder per test, removed afterwards, with the AppPaths that point into it.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include "app/core/platform/paths.h"

namespace orv::test {

class TempDir {
 public:
  TempDir() { dir_.setAutoRemove(true); }
  // Removed now and once more as the program ends: a web engine that used the folder for its
  // profile writes its network state there on its way down, after the test is over.
  ~TempDir();
  bool isValid() const { return dir_.isValid(); }
  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.filePath(name); }
  // Every folder of AppPaths below this one, created.
  AppPaths paths() const;

 private:
  QTemporaryDir dir_;
};

// Reads a whole file; empty when it does not exist.
QByteArray readFile(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes);

}  // namespace orv::test
