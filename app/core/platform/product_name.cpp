#include "app/core/platform/product_name.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>

#include "app/core/platform/pe_version_info.h"
#include "app/core/platform/version_info_win32.h"

namespace orv {

namespace {

ProductNameRead fromPeinfo(const peinfo::ProductNames& read) {
  ProductNameRead out;
  for (const std::u16string& name : read.names)
    out.names << QString::fromUtf16(name.data(), qsizetype(name.size()));
  out.error = QString::fromLatin1(read.error.data(), qsizetype(read.error.size()));
  return out;
}

}  // namespace

ProductNameRead readProductNames(const QString& path) {
#ifdef _WIN32
  const std::wstring native =
      QFileInfo(path).absoluteFilePath().replace(u'/', u'\\').toStdWString();
  return fromPeinfo(win32::productNamesOfFile(native));
#else
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {{}, QStringLiteral("cannot open %1: %2").arg(path, file.errorString())};
  // Only the headers and the resource directory are read, never the whole (large) file.
  const peinfo::ReadAt read = [&file](std::uint64_t offset, void* out, std::size_t n) {
    return file.seek(qint64(offset)) && file.read(static_cast<char*>(out), qint64(n)) == qint64(n);
  };
  return fromPeinfo(peinfo::readProductNames(read, std::uint64_t(file.size())));
#endif
}

bool productNamesAccepted(const QStringList& found, const QStringList& accepted) {
  if (found.isEmpty()) return false;
  for (const QString& name : found) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return false;
    const bool known = std::any_of(accepted.begin(), accepted.end(), [&](const QString& a) {
      return trimmed.compare(a.trimmed(), Qt::CaseInsensitive) == 0;
    });
    if (!known) return false;
  }
  return true;
}

}  // namespace orv
