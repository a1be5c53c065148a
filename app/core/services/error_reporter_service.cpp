#include "app/core/services/error_reporter_service.h"

#include "app/core/json_nesting.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include "app/core/platform/atomic_file.h"
#include "app/core/platform/local_time_text.h"
#include "app/core/platform/os_info.h"
#include "app/core/services/report_endpoint.h"

namespace orv {

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

// The tails' files, their report keys and how many lines each sends.
struct TailSpec {
  const char* key;
  const char* file;
  int lines;
};
constexpr TailSpec kTempTails[] = {
    {"native_debug_tail", "talvexor_native_debug.log", 25},
    {"update_log_tail", "talvexor_update.log", 25},
    {"irm_install_log_tail", "talvexor_irm_install.log", 30},
    {"inno_setup_log_tail", "talvexor_inno_setup.log", 25},
};
constexpr char kAgentTailKey[] = "agent_install_log_tail";
constexpr char kAgentLogFile[] = "agent_install_debug.log";
constexpr int kAgentTailLines = 30;

}  // namespace

Json ErrorLogItem::toJson() const {
  Json j = Json::object();
  j["id"] = utf8(id);
  j["timestamp"] = utf8(localIsoMicros(timestampUs));
  j["type"] = utf8(type);
  j["message"] = utf8(message);
  j["stackTrace"] = stackTrace ? Json(utf8(*stackTrace)) : Json(nullptr);
  j["extraInfo"] = extraInfo ? *extraInfo : Json(nullptr);
  j["isSent"] = isSent;
  return j;
}

ErrorLogItem ErrorLogItem::fromJson(const Json& object, qint64 nowMs) {
  const auto text = [&](const char* key) -> std::optional<QString> {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return jsonText(*it);
  };
  ErrorLogItem item;
  item.id = text("id").value_or(QString::number(nowMs));
  item.timestampUs = nowMs * 1000;
  if (const auto t = text("timestamp"))
    item.timestampUs = parseIsoDateTimeMicros(*t).value_or(item.timestampUs);
  item.type = text("type").value_or(QStringLiteral("ERROR"));
  item.message = text("message").value_or(QString());
  item.stackTrace = text("stackTrace");
  if (const auto it = object.find("extraInfo"); it != object.end() && it->is_object())
    item.extraInfo = *it;
  if (const auto it = object.find("isSent"); it != object.end())
    item.isSent = it->is_boolean() && it->get<bool>();
  return item;
}

QString readFileTail(const QString& path, int lines) {
  const FileReadResult file = readWholeFile(path);
  if (!file.exists) return QStringLiteral("(tidak ada)");
  const auto failed = [&](const QString& error) {
    return QStringLiteral("(gagal baca ") + path + QStringLiteral(": ") + error + QLatin1Char(')');
  };
  if (file.error) return failed(*file.error);
  QStringDecoder decoder(QStringConverter::Utf8);
  QString text = decoder(file.bytes);
  if (decoder.hasError()) return failed(QStringLiteral("invalid UTF-8"));

  QStringList all = text.split(QLatin1Char('\n'));
  if (text.endsWith(QLatin1Char('\n')) || text.isEmpty()) all.removeLast();
  for (QString& line : all)
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  if (all.size() > lines) all = all.mid(all.size() - lines);
  return all.join(QLatin1Char('\n'));
}

ErrorReporterService::ErrorReporterService(const AppConfig& config, Clock& clock, AppPaths paths)
    : config_(config), clock_(clock), paths_(std::move(paths)) {
  http_ = std::make_unique<HttpClient>(
      reportClientOptions(config_, "Debugger", std::chrono::seconds(8)));
}

ErrorReporterService::~ErrorReporterService() = default;

QString ErrorReporterService::_getLogFile() const { return paths_.tempFile(kErrorLogFile); }

QCoro::Task<> ErrorReporterService::init() {
  if (initialized_) co_return;
  initialized_ = true;
  _loadFromDisk();
}

QCoro::Task<> ErrorReporterService::logError(QString message, QString type,
                                             std::optional<QString> stackTrace,
                                             std::optional<Json> extra) {
  co_await init();
  auto item = std::make_shared<ErrorLogItem>();
  const qint64 now = clock_.nowMs();
  item->id = QString::number(now) + QLatin1Char('_') + QString::number(items_.size());
  item->timestampUs = now * 1000;
  item->type = type.toUpper();
  item->message = message;
  item->stackTrace = std::move(stackTrace);
  if (extra && extra->is_object()) item->extraInfo = std::move(extra);
  items_.insert(items_.begin(), item);
  // Synchronous on the UI thread: saves cannot overlap and the item is on disk when this ends.
  _saveToDisk();
  qDebug().noquote() << QStringLiteral("[ErrorReporter] Logged: [") + item->type +
                            QStringLiteral("] ") + item->message;
}

void ErrorReporterService::recordFrameworkError(const FrameworkErrorDetails& details) {
  Json extra = Json::object();
  extra["library"] = utf8(details.library);
  extra["context"] = utf8(details.context);
  logError(details.exception, kFrameworkErrorType, details.stackTrace, std::move(extra));
}

void ErrorReporterService::recordPlatformError(const QString& error,
                                               std::optional<QString> stackTrace) {
  logError(error, QStringLiteral("PLATFORM_ERROR"), std::move(stackTrace));
}

void ErrorReporterService::_saveToDisk() {
  Json list = Json::array();
  for (size_t i = 0; i < items_.size() && i < size_t(kErrorLogFileItems); ++i)
    list.push_back(items_[i]->toJson());
  const std::string text = list.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (const auto error = writeFileAtomically(_getLogFile(), QByteArray::fromStdString(text)))
    qDebug().noquote() << "[ErrorReporter] Failed saving logs to disk: " + *error;
}

void ErrorReporterService::_loadFromDisk() {
  const FileReadResult file = readWholeFile(_getLogFile());
  if (!file.exists) return;
  const auto complain = [](const QString& error) {
    qDebug().noquote() << "[ErrorReporter] Failed loading logs from disk: " + error;
  };
  if (file.error) return complain(*file.error);
  if (!jsonTextNestingWithin(file.bytes)) return complain(QStringLiteral("nested too deep"));
  const Json list = Json::parse(file.bytes.constData(), file.bytes.constData() + file.bytes.size(),
                                nullptr, /*allow_exceptions=*/false);
  if (list.is_discarded() || !list.is_array()) return complain(QStringLiteral("not a JSON array"));
  const qint64 now = clock_.nowMs();
  std::vector<ItemPtr> loaded;
  for (const Json& element : list)
    if (element.is_object())
      loaded.push_back(std::make_shared<ErrorLogItem>(ErrorLogItem::fromJson(element, now)));
  // Anything logged before loading finished is newer than the file's items.
  items_.insert(items_.end(), loaded.begin(), loaded.end());
}

QString ErrorReporterService::_readTempLogTail(const QString& name, int lines) const {
  return readFileTail(QDir::toNativeSeparators(paths_.tempFile(name)), lines);
}

QString ErrorReporterService::_readAgentLogTail() const {
  const QString machineCopy = QDir::toNativeSeparators(paths_.machineFile(kAgentLogFile));
  if (QFileInfo::exists(machineCopy)) return readFileTail(machineCopy, kAgentTailLines);
  return _readTempLogTail(kAgentLogFile, kAgentTailLines);
}

QString ErrorReporterService::_getDeviceDescription() {
  const auto version = osVersionText();
  return version ? QStringLiteral("Windows PC (") + *version + QLatin1Char(')')
                 : QStringLiteral("Generic Device");
}

Json ErrorReporterService::_reportBody(const ErrorLogItem& item) const {
  Json info = item.extraInfo && item.extraInfo->is_object() ? *item.extraInfo : Json::object();
  for (const TailSpec& tail : kTempTails)
    info[tail.key] = utf8(_readTempLogTail(tail.file, tail.lines));
  info[kAgentTailKey] = utf8(_readAgentLogTail());

  const auto version = osVersionText();
  Json body = Json::object();
  body["device_model"] = utf8(_getDeviceDescription());
  body["os_version"] = utf8(QStringLiteral("windows ") + version.value_or(QString()));
  body["app_version"] =
      utf8(config_.versionName + QLatin1Char('+') + QString::number(config_.versionCode));
  body["error_type"] = utf8(item.type);
  body["error_message"] = utf8(item.message);
  body["stack_trace"] = item.stackTrace ? Json(utf8(*item.stackTrace)) : Json(nullptr);
  body["additional_info"] = std::move(info);
  body["timestamp"] = utf8(localIsoMicros(item.timestampUs));
  return body;
}

QCoro::Task<bool> ErrorReporterService::sendReport(ItemPtr item) {
  if (!item) co_return false;
  const HttpResult result = co_await http_->postJson(kReportErrorPath, _reportBody(*item));
  std::optional<QString> failure;
  if (isErrorReportAccepted(result, &failure)) {
    item->isSent = true;
    _saveToDisk();
    co_return true;
  }
  if (failure) qDebug().noquote() << "[ErrorReporter] Failed sending report to server: " + *failure;
  co_return false;
}

QCoro::Task<int> ErrorReporterService::sendAllPendingReports() {
  co_await init();
  std::vector<ItemPtr> pending;
  for (const ItemPtr& item : items_)
    if (!item->isSent) pending.push_back(item);
  int accepted = 0;
  for (const ItemPtr& item : pending) {
    // Awaited into a variable: g++ 12 mis-compiles a co_await inside an if condition.
    const bool sent = co_await sendReport(item);
    if (sent) ++accepted;
  }
  co_return accepted;
}

}  // namespace orv
