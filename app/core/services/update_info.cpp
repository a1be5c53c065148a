#include "app/core/services/update_info.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <limits>

namespace orv {

namespace {

// The text form of whatever value the server sent; nothing when the key is missing or null.
std::optional<QString> textOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());
}

}  // namespace

std::variant<UpdateInfo, QString> parseUpdateInfo(const Json& object) {
  UpdateInfo info;
  if (!object.is_object()) return QStringLiteral("jawaban server bukan objek JSON");
  if (const auto it = object.find("has_update"); it != object.end())
    info.hasUpdate = it->is_boolean() && it->get<bool>();

  if (const auto it = object.find("latest_version_code"); it != object.end()) {
    const bool fits =
        (it->is_number_integer() && it->get<std::int64_t>() >= std::numeric_limits<int>::min() &&
         it->get<std::int64_t>() <= std::numeric_limits<int>::max()) ||
        (it->is_number_unsigned() &&
         it->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max()));
    if (!fits)
      return QStringLiteral("latest_version_code bukan bilangan bulat: %1")
          .arg(QString::fromStdString(it->dump()));
    info.latestVersionCode = int(it->get<std::int64_t>());
  }

  if (auto v = textOf(object, "latest_version_name")) info.latestVersionName = *v;
  if (auto v = textOf(object, "download_url")) info.downloadUrl = *v;
  if (auto v = textOf(object, "file_size")) info.fileSize = *v;
  if (auto v = textOf(object, "release_notes")) info.releaseNotes = *v;
  if (auto v = textOf(object, "released_at")) info.releasedAt = *v;
  info.sha256 = textOf(object, "sha256");

  if (const auto it = object.find("file_bytes"); it != object.end()) {
    if (it->is_number_integer() || it->is_number_unsigned()) {
      info.fileBytes = it->get<qint64>();
    } else if (it->is_number_float()) {
      const double d = std::trunc(it->get<double>());
      if (std::isfinite(d) && std::abs(d) < 9.0e18) info.fileBytes = qint64(d);
    }
  }
  return info;
}

QString setupRuleName(SetupRule rule) {
  switch (rule) {
    case SetupRule::Missing:
      return QStringLiteral("missing");
    case SetupRule::Size:
      return QStringLiteral("size");
    case SetupRule::Magic:
      return QStringLiteral("mz");
    case SetupRule::Unreadable:
      return QStringLiteral("unreadable");
    case SetupRule::NoHash:
      return QStringLiteral("no-sha256");
    case SetupRule::Hash:
      return QStringLiteral("sha256");
  }
  return QStringLiteral("unknown");
}

std::optional<SetupProblem> setupFileProblem(const QString& path,
                                             const std::optional<QString>& sha256) {
  const QFileInfo fi(path);
  if (!fi.exists() || !fi.isFile()) return SetupProblem{SetupRule::Missing, path};
  if (fi.size() <= kMinSetupBytes)
    return SetupProblem{
        SetupRule::Size,
        QStringLiteral("%1 bytes, must be above %2").arg(fi.size()).arg(kMinSetupBytes)};
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return SetupProblem{SetupRule::Unreadable, f.errorString()};
  const QByteArray magic = f.read(2);
  if (magic != QByteArrayLiteral("MZ"))
    return SetupProblem{SetupRule::Magic,
                        QStringLiteral("starts with %1").arg(QString::fromLatin1(magic.toHex()))};
  const QString expected = sha256.value_or(QString()).trimmed().toLower();
  if (expected.isEmpty()) return SetupProblem{SetupRule::NoHash, QStringLiteral("no digest given")};
  f.seek(0);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&f)) return SetupProblem{SetupRule::Unreadable, f.errorString()};
  const QString actual = QString::fromLatin1(hash.result().toHex());
  if (actual != expected)
    return SetupProblem{SetupRule::Hash,
                        QStringLiteral("file %1, expected %2").arg(actual, expected)};
  return std::nullopt;
}

}  // namespace orv
