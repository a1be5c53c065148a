#include "app/core/platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace orv {

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes) {
  const QString dir = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(dir)) return QStringLiteral("cannot create folder %1").arg(dir);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  if (file.write(bytes) != bytes.size()) {
    const QString error = file.errorString();
    file.cancelWriting();
    return error;
  }
  if (!file.commit()) return file.errorString();
  return std::nullopt;
}

FileReadResult readWholeFile(const QString& path) {
  FileReadResult result;
  if (!QFileInfo::exists(path)) return result;
  result.exists = true;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    result.error = file.errorString();
    return result;
  }
  result.bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) result.error = file.errorString();
  return result;
}

}  // namespace orv
