#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <vector>

namespace orv::test {

namespace {
class LeftoverSweep {
 public:
  void add(const QString& path) { paths_.push_back(path); }
  ~LeftoverSweep() {
    for (const QString& p : paths_) QDir(p).removeRecursively();
  }

 private:
  std::vector<QString> paths_;
};

LeftoverSweep& leftovers() {
  static LeftoverSweep sweep;
  return sweep;
}
}  // namespace

TempDir::~TempDir() {
  if (dir_.isValid()) leftovers().add(dir_.path());
}

AppPaths TempDir::paths() const {
  AppPaths p = AppPaths::under(dir_.path());
  for (const QString& d : {p.machineDataDir, p.tempDir, p.webViewUserDataDir, p.executableDir})
    QDir().mkpath(d);
  return p;
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes) == bytes.size();
}

}  // namespace orv::test
