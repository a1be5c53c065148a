#include "app/core/platform/trusted_staging.h"

#include <QDir>
#include <QFileInfo>

#ifdef _WIN32
#include <windows.h>

#include "app/core/platform/folder_trust_win32.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace orv {

namespace {

StagingError failure(const QString& what) { return StagingError{what}; }

// A plain file name: nothing that could climb out of the folder or hide as a dot file.
bool isPlainFileName(const QString& name) {
  return !name.isEmpty() && !name.startsWith('.') && !name.contains('/') && !name.contains('\\') &&
         !name.contains(QChar(0));
}

#ifndef _WIN32

QString errnoText(const QString& what) {
  return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The folder must be a real directory that only its trusted owner (root) can change, and this
// process must be able to write it (so it runs as root). The running user is the student when
// not root: a folder of theirs is no safer than the temporary one. Looser modes on the owner's
// folder are taken back.
std::optional<QString> makeTrusted(const QByteArray& dir, bool create, uid_t owner) {
  if (create && ::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
    return errnoText(QStringLiteral("cannot create ") + QString::fromLocal8Bit(dir));
  struct stat st {};
  if (::lstat(dir.constData(), &st) != 0)
    return errnoText(QStringLiteral("cannot inspect ") + QString::fromLocal8Bit(dir));
  if (!S_ISDIR(st.st_mode))
    return QString::fromLocal8Bit(dir) + QStringLiteral(" is not a folder (a link or a file)");
  const uid_t me = ::geteuid();
  if (st.st_uid != owner)
    return QString::fromLocal8Bit(dir) +
           (owner == 0 ? QStringLiteral(" does not belong to root")
                       : QStringLiteral(" does not belong to user %1").arg(owner));
  // A sticky folder (like /tmp) lets nobody rename or replace what another user made in it.
  const bool sticky = (st.st_mode & S_ISVTX) != 0 && !create;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !sticky) {
    if (st.st_uid != me)
      return QString::fromLocal8Bit(dir) + QStringLiteral(" can be written by other users");
    if (::chmod(dir.constData(), st.st_mode & ~(S_IWGRP | S_IWOTH) & 07777) != 0)
      return errnoText(QStringLiteral("cannot restrict ") + QString::fromLocal8Bit(dir));
  }
  if (create && ::access(dir.constData(), W_OK | X_OK) != 0)
    return errnoText(QStringLiteral("cannot write ") + QString::fromLocal8Bit(dir));
  return std::nullopt;
}

std::variant<StagedFile, StagingError> stageOnPosix(const QString& dirPath, const QString& source,
                                                    const QString& name, uid_t owner) {
  const QByteArray parent = QFile::encodeName(QFileInfo(dirPath).absolutePath());
  if (!QDir().mkpath(QString::fromLocal8Bit(parent)))
    return failure(QStringLiteral("cannot create ") + QString::fromLocal8Bit(parent));
  // Whoever can write the parent could swap the whole folder.
  if (auto error = makeTrusted(parent, false, owner)) return failure(*error);
  const QByteArray dir = QFile::encodeName(dirPath);
  if (auto error = makeTrusted(dir, true, owner)) return failure(*error);

  const Fd dirFd(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dirFd.ok()) return failure(errnoText(QStringLiteral("cannot open ") + dirPath));
  const Fd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in.ok()) return failure(errnoText(QStringLiteral("cannot open ") + source));
  struct stat st {};
  if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return failure(source + QStringLiteral(" is not a regular file"));

  const QByteArray finalName = QFile::encodeName(name);
  QByteArray tmpName;
  int out = -1;
  for (int attempt = 0; attempt < 16 && out < 0; ++attempt) {
    tmpName = '.' + finalName + '.' + QByteArray::number(::getpid()) + '.' +
              QByteArray::number(attempt) + ".part";
    out = ::openat(dirFd.get(), tmpName.constData(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (out < 0 && errno == EEXIST) ::unlinkat(dirFd.get(), tmpName.constData(), 0);
  }
  if (out < 0) return failure(errnoText(QStringLiteral("cannot create the copy in ") + dirPath));
  const Fd outFd(out);
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const QString error = errnoText(QStringLiteral("cannot read ") + source);
      ::unlinkat(dirFd.get(), tmpName.constData(), 0);
      return failure(error);
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(outFd.get(), buffer + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        const QString error = errnoText(QStringLiteral("cannot write the copy"));
        ::unlinkat(dirFd.get(), tmpName.constData(), 0);
        return failure(error);
      }
      done += w;
    }
  }
  if (::fsync(outFd.get()) != 0 ||
      ::renameat(dirFd.get(), tmpName.constData(), dirFd.get(), finalName.constData()) != 0) {
    const QString error = errnoText(QStringLiteral("cannot finish the copy"));
    ::unlinkat(dirFd.get(), tmpName.constData(), 0);
    return failure(error);
  }
  return StagedFile{QDir(dirPath).filePath(name)};
}

#else

std::variant<StagedFile, StagingError> stageOnWindows(const QString& dirPath, const QString& source,
                                                      const QString& name) {
  // The host creates the folder with an administrators-only DACL; a folder that is a reparse
  // point (planted link) is refused.
  const std::wstring dir = QDir::toNativeSeparators(dirPath).toStdWString();
  CreateDirectoryW(dir.c_str(), nullptr);
  const DWORD attributes = GetFileAttributesW(dir.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return failure(dirPath + QStringLiteral(" is not a trusted folder"));
  // A folder the student made first, or one whose access list lets users write, is refused.
  if (const std::string problem = win32::folderTrustProblem(dir); !problem.empty())
    return failure(dirPath + QStringLiteral(": ") + QString::fromStdString(problem));
  const std::wstring target = QDir::toNativeSeparators(QDir(dirPath).filePath(name)).toStdWString();
  const std::wstring tmp = target + L"." + std::to_wstring(GetCurrentProcessId()) + L".part";
  DeleteFileW(tmp.c_str());
  HANDLE in =
      CreateFileW(QDir::toNativeSeparators(source).toStdWString().c_str(), GENERIC_READ,
                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (in == INVALID_HANDLE_VALUE) return failure(QStringLiteral("cannot open ") + source);
  HANDLE out = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    CloseHandle(in);
    return failure(QStringLiteral("cannot create the copy in ") + dirPath);
  }
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    DWORD n = 0;
    // A failed read ends the copy as a failure, never as a complete file.
    if (!ReadFile(in, buffer, sizeof buffer, &n, nullptr)) {
      ok = false;
      break;
    }
    if (n == 0) break;
    DWORD written = 0;
    if (!WriteFile(out, buffer, n, &written, nullptr) || written != n) {
      ok = false;
      break;
    }
  }
  ok = ok && FlushFileBuffers(out);
  CloseHandle(in);
  CloseHandle(out);
  const DWORD targetAttributes = GetFileAttributesW(target.c_str());
  if (targetAttributes != INVALID_FILE_ATTRIBUTES &&
      (targetAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    ok = false;
  if (!ok || !MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(tmp.c_str());
    return failure(QStringLiteral("cannot finish the copy in ") + dirPath);
  }
  return StagedFile{QDir(dirPath).filePath(name)};
}

#endif

}  // namespace

QString trustedStagingDir(const AppPaths& paths) {
  return QDir(paths.machineDataDir).filePath(QStringLiteral("installers"));
}

std::variant<StagedFile, StagingError> stageTrustedCopy(const AppPaths& paths,
                                                        const QString& source) {
#ifdef _WIN32
  const QString name = QFileInfo(source).fileName();
  if (!isPlainFileName(name)) return failure(QStringLiteral("unusable file name: ") + name);
  return stageOnWindows(trustedStagingDir(paths), source, name);
#else
  return stageTrustedCopy(paths, source, 0);
#endif
}

#ifndef _WIN32
std::variant<StagedFile, StagingError> stageTrustedCopy(const AppPaths& paths,
                                                        const QString& source, uid_t trustedOwner) {
  const QString name = QFileInfo(source).fileName();
  if (!isPlainFileName(name)) return failure(QStringLiteral("unusable file name: ") + name);
  return stageOnPosix(trustedStagingDir(paths), source, name, trustedOwner);
}
#endif

}  // namespace orv
