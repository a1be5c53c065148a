#include "app/core/services/proctor_lock_service.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

#include "app/core/json_nesting.h"
#include "app/core/platform/atomic_file.h"
#include "app/core/services/activity_logger.h"
#include "app/core/services/error_log.h"
#include "app/core/services/report_endpoint.h"
#include "app/core/services/security_channel.h"
#include "app/core/services/session_marker.h"

namespace orv {

namespace {

using namespace std::chrono_literals;

constexpr qint64 kFailOpenMs = 60000;
constexpr qint64 kRewriteAfterMs = 25000;
constexpr auto kFirstPollDelay = 500ms;
constexpr int kPollBaseMs = 5000;
constexpr int kPollSpreadMs = 4000;

std::optional<qint64> modificationTimeMs(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return std::nullopt;
  return info.lastModified().toMSecsSinceEpoch();
}

// The address goes into the host part only, so a file naming "host/path?x" cannot point the
// poll at another path, port or user.
std::optional<QUrl> exitLockUrl(const QString& proctorIp, int port) {
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(proctorIp, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  url.setPort(port);
  url.setPath(QStringLiteral("/exit-lock"));
  return url;
}

}  // namespace

ProctorLockService::ProctorLockService(SecurityChannel& channel, Clock& clock,
                                       ActivityLogger& activity, AppPaths paths, int port,
                                       QUrl examServer, std::optional<quint32> seed)
    : channel_(channel),
      clock_(clock),
      activity_(activity),
      paths_(std::move(paths)),
      port_(port),
      examServer_(std::move(examServer)),
      random_(seed.value_or(std::random_device{}())) {
  HttpClient::Options options;
  options.connectTimeout = 1800ms;
  options.receiveTimeout = 2000ms;
  http_ = std::make_unique<HttpClient>(std::move(options));
  // At most 2 s together: the poll must not stall for it.
  HttpClient::Options probe;
  probe.connectTimeout = 800ms;
  probe.receiveTimeout = 1200ms;
  serverProbe_ = std::make_unique<HttpClient>(std::move(probe));
}

ProctorLockService::~ProctorLockService() { *alive_ = false; }

QString ProctorLockService::_stateFile() const { return paths_.machineFile(kProctorStateFile); }

void ProctorLockService::start() {
  if (running_) return;
  running_ = true;
  lastContactMs_.reset();
  stateFileTimeSeenMs_.reset();
  // The host starts from a known state.
  channel_.setExitLockState(exitLocked_);
  _readStateFileIfChanged();
  _scheduleNextPoll(true);
}

void ProctorLockService::_scheduleNextPoll(bool immediate) {
  const quint64 generation = ++pollGeneration_;
  if (!running_) return;
  const auto delay =
      immediate ? kFirstPollDelay
                : std::chrono::milliseconds(kPollBaseMs + std::uniform_int_distribution<int>(
                                                              0, kPollSpreadMs - 1)(random_));
  _pollAfter(delay, generation);
}

QCoro::Task<> ProctorLockService::_pollAfter(std::chrono::milliseconds delay, quint64 generation) {
  const std::shared_ptr<bool> alive = alive_;
  co_await clock_.sleep(delay);
  if (!*alive || generation != pollGeneration_) co_return;
  co_await _pollOnce();
  if (!*alive) co_return;
  _scheduleNextPoll();
}

QCoro::Task<> ProctorLockService::_pollOnce() {
  const std::shared_ptr<bool> alive = alive_;
  co_await _readStateFileIfChanged();
  if (proctorIp_.isEmpty()) {
    if (exitLocked_) _setExitLocked(false);
    co_return;
  }

  std::optional<Json> body;
  if (const auto url = exitLockUrl(proctorIp_, port_)) {
    const HttpResult result = co_await http_->get(url->toString());
    if (!*alive) co_return;
    if (result.ok() && result.response().status == 200 && result.response().json &&
        result.response().json->is_object())
      body = result.response().json;
  }

  const qint64 now = clock_.nowMs();
  if (!body) {
    if (!exitLocked_ || (lastContactMs_ && now - *lastContactMs_ < kFailOpenMs)) co_return;
    // A PC cut off from the network must not fail open: only a console that is gone while
    // the exam server still answers releases the lock.
    const bool online = co_await _examServerAnswers();
    if (!*alive) co_return;
    if (online) {
      _setExitLocked(false);
      activity_.log(QStringLiteral("EXIT_LOCK_RELEASED"),
                    QStringLiteral("Exit-Lock dilepas: konsol pengawas tidak menjawab 60 detik, "
                                   "server ujian menjawab"));
    } else if (!heldOffline_) {
      heldOffline_ = true;
      activity_.log(QStringLiteral("EXIT_LOCK_HELD"),
                    QStringLiteral("Exit-Lock tetap aktif: konsol pengawas dan server ujian tidak "
                                   "menjawab (PC tanpa jaringan)"));
    }
    co_return;
  }
  lastContactMs_ = now;
  heldOffline_ = false;
  const auto it = body->find("exit_lock");
  const bool locked = it != body->end() && it->is_boolean() && it->get<bool>();
  _setExitLocked(locked);
  if (lastWrittenLock_ == locked && lastWriteMs_ && now - *lastWriteMs_ < kRewriteAfterMs)
    co_return;
  _writeStateFile(locked, now);
}

QCoro::Task<bool> ProctorLockService::_examServerAnswers() {
  if (!examServer_.isValid() || examServer_.isEmpty()) co_return false;
  HttpRequest request;
  request.method = "HEAD";
  request.url = examServer_.toString();
  const HttpResult result = co_await serverProbe_->send(std::move(request));
  // Any status will do: whatever answers, the PC is online.
  co_return result.anyResponse() != nullptr;
}

void ProctorLockService::_writeStateFile(bool locked, qint64 nowMs) {
  Json state = Json::object();
  state["proctor_ip"] = proctorIp_.toStdString();
  state["exit_lock"] = locked;
  state["updated_at"] = nowMs;
  const std::string text = state.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (const auto failure = writeFileAtomically(_stateFile(), QByteArray::fromStdString(text))) {
    // Tried again at the next poll; said once, so a folder the user cannot write is one line.
    if (errors_ && !writeFailureReported_) {
      writeFailureReported_ = true;
      errors_->logError(QStringLiteral("Gagal menulis berkas status pengawas ") + _stateFile() +
                            QStringLiteral(": ") + *failure,
                        QString::fromLatin1(kMachineFolderErrorType));
    }
    return;
  }
  writeFailureReported_ = false;
  lastWriteMs_ = nowMs;
  lastWrittenLock_ = locked;
  // Our own write is not news.
  stateFileTimeSeenMs_ = modificationTimeMs(_stateFile());
}

QCoro::Task<> ProctorLockService::_readStateFileIfChanged() {
  const QString path = _stateFile();
  const std::optional<qint64> modified = modificationTimeMs(path);
  if (!modified) co_return;
  if (stateFileTimeSeenMs_ && *modified <= *stateFileTimeSeenMs_) co_return;
  stateFileTimeSeenMs_ = modified;

  const FileReadResult file = readWholeFile(path);
  if (file.error) co_return;
  if (!jsonTextNestingWithin(file.bytes)) co_return;
  const Json state = Json::parse(file.bytes.constData(), file.bytes.constData() + file.bytes.size(),
                                 nullptr, /*allow_exceptions=*/false);
  if (state.is_discarded() || !state.is_object()) co_return;

  if (const auto ip = state.find("proctor_ip"); ip != state.end() && !ip->is_null()) {
    const QString text = jsonText(*ip).trimmed();
    if (!text.isEmpty()) proctorIp_ = text;
  }

  const auto lock = state.find("exit_lock");
  if (lock == state.end() || !lock->is_boolean()) co_return;
  qint64 updated = 0;
  if (const auto u = state.find("updated_at"); u != state.end() && u->is_number()) {
    if (u->is_number_float()) {
      const double d = u->get<double>();
      updated = (d > -9e18 && d < 9e18) ? qint64(d) : 0;  // the integer part, when it has one
    } else {
      updated = u->get<qint64>();
    }
  }
  if (!lock->get<bool>()) {
    _setExitLocked(false);
  } else if (updated > 0) {
    if (clock_.nowMs() - updated >= kFailOpenMs) {
      _setExitLocked(false);
    } else {
      _setExitLocked(true);
      lastContactMs_ = updated;
    }
  }
}

void ProctorLockService::_setExitLocked(bool locked) {
  if (locked == exitLocked_) return;
  exitLocked_ = locked;
  heldOffline_ = false;
  emit exitLockedChanged(locked);
  channel_.setExitLockState(locked);
}

}  // namespace orv
