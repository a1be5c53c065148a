#include "app/core/services/activity_logger.h"

#include "app/core/json_nesting.h"

#include <QDebug>
#include <QFile>

#include "app/core/platform/atomic_file.h"
#include "app/core/platform/local_time_text.h"
#include "app/core/platform/os_info.h"
#include "app/core/services/report_endpoint.h"

namespace orv {

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

// A decimal integer with optional sign and surrounding blanks, as a whole.
std::optional<qint64> parseDecimal(const QString& text) {
  bool ok = false;
  const qint64 v = text.trimmed().toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return v;
}

}  // namespace

Json ActivityLogEntry::toJson() const {
  Json j = Json::object();
  j["timestamp"] = timestamp;
  j["time_str"] = utf8(localIsoMillis(timestamp));
  j["category"] = utf8(category);
  j["message"] = utf8(message);
  if (details) j["details"] = utf8(*details);
  return j;
}

ActivityLogEntry ActivityLogEntry::fromJson(const Json& object, qint64 nowMs) {
  ActivityLogEntry e;
  e.timestamp = nowMs;
  if (const auto it = object.find("timestamp"); it != object.end()) {
    if (it->is_number_integer()) {
      e.timestamp = it->get<qint64>();
    } else if (!it->is_null()) {
      e.timestamp = parseDecimal(jsonText(*it)).value_or(nowMs);
    }
  }
  const auto text = [&](const char* key) -> std::optional<QString> {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return jsonText(*it);
  };
  e.category = text("category").value_or(QStringLiteral("INFO"));
  e.message = text("message").value_or(QString());
  e.details = text("details");
  return e;
}

ActivityLogger::ActivityLogger(const AppConfig& config, Clock& clock, AppPaths paths)
    : config_(config), clock_(clock), paths_(std::move(paths)) {
  http_ = std::make_unique<HttpClient>(
      reportClientOptions(config_, "ActivityLogger", std::chrono::seconds(10)));
  file_ = std::make_unique<BackgroundFileWriter>(_getLogFile());
}

ActivityLogger::~ActivityLogger() = default;

QString ActivityLogger::_getLogFile() const { return paths_.tempFile(kActivityLogFile); }
QString ActivityLogger::_getAutofillFile() const { return paths_.tempFile(kAutofillDiagFile); }

QCoro::Task<> ActivityLogger::init() {
  if (!_start()) co_return;
  const std::optional<QString> error = co_await file_->write(_fileText());
  if (error) qDebug().noquote() << "[ActivityLogger] Failed to save logs to disk: " + *error;
}

bool ActivityLogger::_start() {
  if (initialized_) return false;
  initialized_ = true;
  _loadFromDisk();
  _loadAutofillDiag();
  _pruneOldLogs();
  records_.push_back(_record(
      _entry(QStringLiteral("SYSTEM"),
             QStringLiteral("ActivityLogger aktif (Perekaman aktivitas 1 jam terakhir)"), {})));
  _printEntry(records_.back().entry);
  return true;
}

QCoro::Task<> ActivityLogger::log(QString category, QString message,
                                  std::optional<QString> details) {
  // Every entry is recorded when it is logged, before any wait, so the log keeps the order of
  // the calls; the saves run on the writer's thread (a flush to disk can take long while other
  // programs write), in order, each holding every earlier entry.
  _start();
  const ActivityLogEntry entry = _entry(category, std::move(message), std::move(details));
  records_.push_back(_record(entry));
  _pruneOldLogs();
  // The entry is on disk before anyone can observe this call finishing.
  const std::optional<QString> error = co_await file_->write(_fileText());
  if (error) qDebug().noquote() << "[ActivityLogger] Failed to save logs to disk: " + *error;
  _printEntry(entry);
}

ActivityLogEntry ActivityLogger::_entry(const QString& category, QString message,
                                        std::optional<QString> details) const {
  ActivityLogEntry entry;
  entry.timestamp = clock_.nowMs();
  entry.category = category.toUpper();
  entry.message = std::move(message);
  entry.details = std::move(details);
  return entry;
}

void ActivityLogger::_printEntry(const ActivityLogEntry& entry) {
  QString line = QStringLiteral("[ActivityLogger] [") + entry.category + QStringLiteral("] ") +
                 entry.message + QLatin1Char(' ');
  if (entry.details) line += QLatin1Char('(') + *entry.details + QLatin1Char(')');
  qDebug().noquote() << line;
}

void ActivityLogger::_pruneOldLogs() {
  const qint64 cutoff = clock_.nowMs() - kActivityRetentionMs;
  std::erase_if(records_, [cutoff](const Record& r) { return r.entry.timestamp < cutoff; });
}

QByteArray ActivityLogger::_fileText() const {
  size_t size = 2;
  for (const Record& r : records_) size += r.json.size() + 1;
  QByteArray text;
  text.reserve(qsizetype(size));
  text += '[';
  for (size_t i = 0; i < records_.size(); ++i) {
    if (i > 0) text += ',';
    text.append(records_[i].json.data(), qsizetype(records_[i].json.size()));
  }
  text += ']';
  return text;
}

void ActivityLogger::_loadFromDisk() {
  const FileReadResult file = readWholeFile(_getLogFile());
  if (!file.exists) return;
  if (file.error) {
    qDebug().noquote() << "[ActivityLogger] Failed to load logs from disk: " + *file.error;
    return;
  }
  if (file.bytes.isEmpty()) return;
  const Json list =
      jsonTextNestingWithin(file.bytes)
          ? Json::parse(file.bytes.constData(), file.bytes.constData() + file.bytes.size(), nullptr,
                        /*allow_exceptions=*/false)
          : Json(Json::value_t::discarded);
  if (list.is_discarded() || !list.is_array()) {
    qDebug().noquote() << "[ActivityLogger] Failed to load logs from disk: " +
                              QStringLiteral("not a JSON array");
    return;
  }
  const qint64 now = clock_.nowMs();
  std::vector<Record> loaded;
  for (const Json& element : list)
    if (element.is_object()) loaded.push_back(_record(ActivityLogEntry::fromJson(element, now)));
  // Entries logged while loading come after what the file held; none may be lost.
  loaded.insert(loaded.end(), std::make_move_iterator(records_.begin()),
                std::make_move_iterator(records_.end()));
  records_ = std::move(loaded);
}

void ActivityLogger::_loadAutofillDiag() {
  const FileReadResult file = readWholeFile(_getAutofillFile());
  if (file.exists && !file.error) autofillDiag_ = QString::fromUtf8(file.bytes);
}

ActivityLogger::Record ActivityLogger::_record(ActivityLogEntry entry) {
  Record r;
  const Json j = entry.toJson();
  r.localIso = QString::fromStdString(j["time_str"].get<std::string>());
  r.json = j.dump(-1, ' ', false, Json::error_handler_t::replace);
  r.entry = std::move(entry);
  return r;
}

std::vector<ActivityLogEntry> ActivityLogger::entries() const {
  std::vector<ActivityLogEntry> out;
  out.reserve(records_.size());
  for (const Record& r : records_) out.push_back(r.entry);
  return out;
}

QString ActivityLogger::getLogsFormatted() {
  _pruneOldLogs();
  const qint64 now = clock_.nowMs();
  if (records_.empty()) return QStringLiteral("Belum ada rekaman aktivitas dalam 1 jam terakhir.");
  QString out = QStringLiteral("=== REKAMAN AKTIVITAS 1 JAM TERAKHIR (Sejak ") +
                localDateTimeText(now - kActivityRetentionMs) + QStringLiteral(") ===\n\n");
  for (const Record& r : records_) {
    const ActivityLogEntry& e = r.entry;
    // HH:MM:SS of the entry's local time text.
    out += QLatin1Char('[');
    out += QStringView(r.localIso).mid(r.localIso.indexOf(QLatin1Char('T')) + 1, 8);
    out += QStringLiteral("] [") + e.category + QStringLiteral("] ") + e.message;
    if (e.details && !e.details->isEmpty()) out += QStringLiteral(" | Detail: ") + *e.details;
    out += QLatin1Char('\n');
  }
  return out;
}

QString ActivityLogger::getOsDescription() {
  const auto version = osVersionText();
  return version ? QStringLiteral("windows ") + *version : QStringLiteral("Unknown OS");
}

QString ActivityLogger::getDeviceModel() { return QStringLiteral("Windows PC / Laptop"); }

QCoro::Task<OperationResult> ActivityLogger::sendReportToServer(QString note) {
  _pruneOldLogs();
  const QString record = getLogsFormatted();
  const QString trimmedNote = note.trimmed();

  QString report = QStringLiteral("=== CATATAN PENGGUNA ===\n");
  report += (trimmedNote.isEmpty() ? QStringLiteral("(Tidak ada catatan tambahan)") : trimmedNote) +
            QStringLiteral("\n\n");
  if (autofillDiag_ && !autofillDiag_->isEmpty())
    report += QStringLiteral("=== DIAGNOSTIK AUTOFILL TERAKHIR ===\n") + *autofillDiag_ +
              QStringLiteral("\n\n");
  report += record + QLatin1Char('\n');

  Json body = Json::object();
  body["device_model"] = utf8(getDeviceModel());
  body["os_version"] = utf8(getOsDescription());
  body["app_version"] = utf8(config_.versionName + QLatin1Char('+') +
                             QString::number(config_.versionCode) + QStringLiteral(" (Windows)"));
  body["error_type"] = "ACTIVITY_1HOUR_REPORT";
  body["error_message"] = utf8(
      trimmedNote.isEmpty() ? QStringLiteral("Laporan Aktivitas 1 Jam Terakhir") : trimmedNote);
  body["additional_info"] = utf8(report);
  body["timestamp"] = utf8(localIsoMicros(clock_.nowMs() * 1000));

  const HttpResult result = co_await http_->postJson(kReportErrorPath, std::move(body));
  co_return activityReportOutcome(result);
}

}  // namespace orv
