#include "app/core/services/session_cache.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "app/core/models/exit_code_digest.h"
#include "app/core/platform/clock.h"

namespace orv {

namespace {

using Json = nlohmann::ordered_json;

std::optional<Json> readObject(const QString& path) {
  QFile file(path);
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  Json json = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr,
                          /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  return json;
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

qint64 SessionCache::nowMs() const { return clock_.nowMs(); }

void SessionCache::save(const QString& key, const ExamSession& session) const {
  save(key, session, clock_.nowMs());
}

void SessionCache::save(const QString& key, const ExamSession& session, qint64 cachedAtMs) const {
  try {
    Json map = readObject(filePath_).value_or(Json::object());
    const QString cachedAt =
        QDateTime::fromMSecsSinceEpoch(cachedAtMs).toString("yyyy-MM-ddTHH:mm:ss.zzz");
    map[key.toUpper().toStdString()] = entryFor(session, cachedAt);
    const std::string text = map.dump();

    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit()) {
      qWarning().noquote() << "[ApiService] Session cache not saved:" << file.errorString();
    }
  } catch (const std::exception& e) {
    qWarning().noquote() << "[ApiService] Session cache not saved:" << e.what();
  }
}

std::optional<ExamSession> SessionCache::load(const QString& key) const {
  try {
    const auto map = readObject(filePath_);
    if (!map) return std::nullopt;
    const auto it = map->find(key.toUpper().toStdString());
    if (it == map->end() || !it->is_object()) return std::nullopt;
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
