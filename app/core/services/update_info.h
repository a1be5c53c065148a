// The update server's answer and the rules a downloaded setup program must pass before
// anything starts it.
#pragma once

#include <QString>
#include <optional>
#include <variant>

#include "app/core/platform/http_client.h"

namespace orv {

struct UpdateInfo {
  bool hasUpdate = false;
  int latestVersionCode = 206;
  QString latestVersionName = QStringLiteral("2.0.6");
  QString downloadUrl;
  QString fileSize = QStringLiteral("12 MB");
  std::optional<qint64> fileBytes;
  std::optional<QString> sha256;
  QString releaseNotes = QStringLiteral("Pembaruan sistem dan perbaikan kestabilan aplikasi.");
  QString releasedAt;
};

// Reads a JSON object as UpdateInfo. A "latest_version_code" that is not an integer fails
// the whole answer (the text says why); every other odd value takes its default.
std::variant<UpdateInfo, QString> parseUpdateInfo(const Json& object);

inline constexpr qint64 kMinSetupBytes = 1000000;  // a valid setup file is larger than this

// The first rule a setup file breaks: it must exist and be larger than kMinSetupBytes,
// start with "MZ", and have the SHA-256 the server named (blank or missing refuses all).
enum class SetupRule { Missing, Size, Magic, Unreadable, NoHash, Hash };
struct SetupProblem {
  SetupRule rule;
  QString detail;
};
// "missing", "size", "mz", "unreadable", "no-sha256", "sha256".
QString setupRuleName(SetupRule rule);

std::optional<SetupProblem> setupFileProblem(const QString& path,
                                             const std::optional<QString>& sha256);
inline bool isValidSetupExe(const QString& path, const std::optional<QString>& sha256) {
  return !setupFileProblem(path, sha256).has_value();
}

}  // namespace orv
