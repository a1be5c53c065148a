#include "app/core/services/session_marker.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QThreadPool>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/core/platform/atomic_file.h"
#include "app/core/services/security_channel.h"

namespace orv {

QByteArray sessionMarkerText(const QString& code, qint64 updatedAtMs) {
  nlohmann::ordered_json j;
  j["code"] = code.toStdString();
  j["updated_at"] = updatedAtMs;
  return QByteArray::fromStdString(j.dump());
}

QString sessionMarkerPath(const AppPaths& paths) {
  return paths.machineFile(QString::fromLatin1(kSessionMarkerFile));
}

bool writeSessionMarker(const AppPaths& paths, const QString& code, qint64 nowMs) {
  if (!QDir().mkpath(paths.machineDataDir)) return false;
  return !writeFileAtomically(sessionMarkerPath(paths), sessionMarkerText(code, nowMs));
}

QFuture<bool> writeSessionMarkerInBackground(const AppPaths& paths, const QString& code,
                                             qint64 nowMs) {
  auto promise = std::make_shared<QPromise<bool>>();
  QFuture<bool> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, paths, code, nowMs] {
    promise->addResult(writeSessionMarker(paths, code, nowMs));
    promise->finish();
  });
  return future;
}

bool removeSessionMarker(const AppPaths& paths) {
  const QString path = sessionMarkerPath(paths);
  if (!QFile::exists(path)) return true;
  return QFile::remove(path);
}

}  // namespace orv
