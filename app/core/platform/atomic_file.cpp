#include "app/core/platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <QSaveFile>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#endif

namespace orv {

namespace {

QString linkRefusal(const QString& path) {
  return QStringLiteral("refusing to write through the link %1").arg(path);
}

#ifdef Q_OS_WIN

// QSaveFile writes a new temporary (CREATE_NEW) and renames it over the target; the rename
// replaces a link's own name. A link or junction standing at the target is refused first.
std::optional<QString> writeBesideAndRename(const QString& path, const QByteArray& bytes) {
  const QFileInfo target(path);
  if (target.isSymLink() || target.isJunction()) return linkRefusal(path);
  if (target.isDir()) return QStringLiteral("%1 is a folder").arg(path);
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

#else

QString systemError(const char* what, const QString& path) {
  return QStringLiteral("%1 %2: %3")
      .arg(QString::fromLatin1(what), path, QString::fromLocal8Bit(std::strerror(errno)));
}

// A temporary beside the target, opened O_CREAT | O_EXCL | O_NOFOLLOW: it opens no existing
// name and no link, whatever was planted in the folder.
int openNewTemporary(const QByteArray& target, QByteArray& name) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 16; ++attempt) {
    name = target + '.' + QByteArray::number(static_cast<qulonglong>(random()), 36) + ".tmp";
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool writeAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    left -= n;
  }
  return true;
}

// rename() replaces the target's name itself: a link there is never followed, and a hard
// link's other names keep their old bytes.
std::optional<QString> writeBesideAndRename(const QString& path, const QByteArray& bytes) {
  const QByteArray target = QFile::encodeName(path);
  struct stat existing {};
  if (::lstat(target.constData(), &existing) == 0) {
    if (S_ISLNK(existing.st_mode)) return linkRefusal(path);
    if (S_ISDIR(existing.st_mode)) return QStringLiteral("%1 is a folder").arg(path);
  }
  QByteArray temporary;
  const int fd = openNewTemporary(target, temporary);
  if (fd < 0) return systemError("cannot create a temporary beside", path);
  const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  const QString writeError = written ? QString() : systemError("cannot write", path);
  if (::close(fd) != 0 && written) {
    ::unlink(temporary.constData());
    return systemError("cannot write", path);
  }
  if (!written) {
    ::unlink(temporary.constData());
    return writeError;
  }
  if (::rename(temporary.constData(), target.constData()) != 0) {
    const QString error = systemError("cannot replace", path);
    ::unlink(temporary.constData());
    return error;
  }
  return std::nullopt;
}

#endif

}  // namespace

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes) {
  const QString dir = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(dir)) return QStringLiteral("cannot create folder %1").arg(dir);
  return writeBesideAndRename(path, bytes);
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
