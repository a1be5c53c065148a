#include "app/core/services/session_cache.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>

#include "app/core/json_nesting.h"
#include "app/core/models/exit_code_digest.h"
#include "app/core/platform/atomic_file.h"
#include "app/core/platform/clock.h"

namespace orv {

namespace {

using Json = nlohmann::ordered_json;

// The cache's map: empty when there is no file or it holds no object (nor anything but
// white space). Nothing, with the reason, when the file cannot be read or parsed: it may
// still hold sessions, so it is left as it is.
struct CacheMap {
  std::optional<Json> map;
  QString problem;
};

CacheMap readCacheMap(const QString& path) {
  QFile file(path);
  if (!file.exists()) return {Json::object(), {}};
  if (!file.open(QIODevice::ReadOnly)) return {std::nullopt, file.errorString()};
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return {std::nullopt, file.errorString()};
  if (bytes.trimmed().isEmpty()) return {Json::object(), {}};
  if (!jsonTextNestingWithin(bytes)) return {std::nullopt, QStringLiteral("nested too deep")};
  Json json = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr,
                          /*allow_exceptions=*/false);
  if (json.is_discarded()) return {std::nullopt, QStringLiteral("not JSON")};
  if (!json.is_object()) return {Json::object(), {}};
  return {std::move(json), {}};
}

Json optionalText(const std::optional<QString>& v) {
  return v ? Json(v->toStdString()) : Json(nullptr);
}

Json entryFor(const ExamSession& session, const QString& cachedAt) {
  Json domains = Json::array();
  for (const QString& d : session.allowedDomains()) domains.push_back(d.toStdString());
  std::optional<QString> digest = session.exitCodeDigest();
  if (!digest && session.exitCode()) digest = makeExitCodeDigest(*session.exitCode());
  Json entry = Json::object();
  entry["code"] = session.code().toStdString();
  entry["exam_url"] = session.examUrl().toStdString();
  entry["title"] = session.title().toStdString();
  entry["exit_code"] = nullptr;  // never in the clear: see exit_code_digest
  entry["allowed_domains"] = std::move(domains);
  entry["exit_password_hash"] = optionalText(session.exitPasswordHash());
  entry["session_token"] = session.sessionToken().toStdString();
  entry["cached_at"] = cachedAt.toStdString();
  entry["exit_code_digest"] = optionalText(digest);
  return entry;
}

}  // namespace

SessionCache::SessionCache(QString tempDir, ExamSessionDefaults defaults, const Clock& clock)
    : filePath_(tempDir + '/' + kFileName), defaults_(std::move(defaults)), clock_(clock) {}

void SessionCache::save(const QString& key, const ExamSession& session) const {
  try {
    CacheMap read = readCacheMap(filePath_);
    if (!read.map) {
      qWarning().noquote() << "[ApiService] Session cache not updated:" << filePath_
                           << "cannot be read (" + read.problem + "); left as it is";
      return;
    }
    Json& map = *read.map;
    const QString cachedAt =
        QDateTime::fromMSecsSinceEpoch(clock_.nowMs()).toString("yyyy-MM-ddTHH:mm:ss.zzz");
    map[key.toUpper().toStdString()] = entryFor(session, cachedAt);
    const std::string text = map.dump();

    if (const auto error = writeFileAtomically(filePath_, QByteArray::fromStdString(text))) {
      qWarning().noquote() << "[ApiService] Session cache not saved:" << *error;
    }
  } catch (const std::exception& e) {
    qWarning().noquote() << "[ApiService] Session cache not saved:" << e.what();
  }
}

std::optional<ExamSession> SessionCache::load(const QString& key) const {
  try {
    const CacheMap read = readCacheMap(filePath_);
    if (!read.map) return std::nullopt;
    const Json& map = *read.map;
    const auto it = map.find(key.toUpper().toStdString());
    if (it == map.end() || !it->is_object()) return std::nullopt;
    ExamSession session = ExamSession::fromJson(*it, key, defaults_);
    const auto digest = it->find("exit_code_digest");
    if (digest != it->end() && digest->is_string())
      session = session.withExitCodeDigest(QString::fromStdString(digest->get<std::string>()));
    return session;
  } catch (const std::exception& e) {
    qWarning().noquote() << "[ApiService] Cached session for" << key << "unreadable:" << e.what();
    return std::nullopt;
  }
}

}  // namespace orv
