#include "app/core/services/update_service.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include "app/core/platform/http_client.h"
#include "app/core/platform/signature_verifier.h"
#include "app/core/platform/trusted_staging.h"
#include "app/core/services/error_reporter_service.h"
#include "app/core/services/security_channel.h"
#include "app/core/services/unawaited_tasks.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace orv {

namespace {

constexpr char kLogTag[] = "[UpdateService] ";
constexpr char kFallbackScript[] = "talvexor_update_fallback.ps1";
constexpr qint64 kMaxFallbackScriptBytes = 1024 * 1024;

QString megabytes(qint64 bytes) { return QString::number(double(bytes) / 1048576.0, 'f', 1); }

HttpClient::Options clientOptions(std::chrono::milliseconds connect,
                                  std::chrono::milliseconds receive) {
  HttpClient::Options o;
  o.connectTimeout = connect;
  o.receiveTimeout = receive;
  return o;
}

QString serverUrl(const AppConfig& config, const QString& path) {
  return config.serverBaseUrl.toString(QUrl::StripTrailingSlash) + path;
}

bool hasControlCharacter(const QString& text) {
  for (const QChar c : text)
    if (c.category() == QChar::Other_Control) return true;
  return false;
}

}  // namespace

QString systemPowerShellPath() {
#ifdef _WIN32
  wchar_t folder[MAX_PATH];
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return QString::fromWCharArray(folder, int(n)) +
         QStringLiteral("\\WindowsPowerShell\\v1.0\\powershell.exe");
#else
  return {};
#endif
}

QString update_text::downloading(qint64 received, qint64 total) {
  return QStringLiteral("Mengunduh berkas installer (%1 MB / %2 MB)...")
      .arg(megabytes(received), megabytes(total));
}

QStringList setupArguments(const QString& logPath) {
  return {QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
          QStringLiteral("/NORESTART"), QStringLiteral("/TASKS=desktopicon,installagent"),
          QStringLiteral("/LOG=") + logPath};
}

QString powerShellLiteral(const QString& text) {
  QString out = QStringLiteral("'");
  for (const QChar c : text) {
    // PowerShell ends a single-quoted string at any of these; doubling keeps it literal.
    if (c == u'\'' || c == QChar(0x2018) || c == QChar(0x2019) || c == QChar(0x201A) ||
        c == QChar(0x201B))
      out += c;
    out += c;
  }
  return out + u'\'';
}

std::optional<QStringList> fallbackPowerShellArguments(const QString& scriptPath,
                                                       const QString& thumbprint) {
  if (scriptPath.isEmpty() || thumbprint.isEmpty() || hasControlCharacter(scriptPath) ||
      hasControlCharacter(thumbprint))
    return std::nullopt;
  const QString command =
      QStringLiteral(
          "Start-Sleep -Seconds 2; $f = %1; $s = Get-AuthenticodeSignature -LiteralPath $f; "
          "if ($s.Status -eq 'Valid' -and $s.SignerCertificate.Thumbprint -eq %2) { & $f } "
          "else { exit 1 }")
          .arg(powerShellLiteral(scriptPath), powerShellLiteral(thumbprint));
  return QStringList{QStringLiteral("-NoProfile"),       QStringLiteral("-NonInteractive"),
                     QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
                     QStringLiteral("-WindowStyle"),     QStringLiteral("Hidden"),
                     QStringLiteral("-Command"),         command};
}

UpdateService::UpdateService(const AppConfig& config, AppPaths paths, Clock& clock,
                             SecurityChannel& security, ErrorReporterService& errors,
                             SignatureVerifier& signatures, UnawaitedTasks& tasks,
                             UpdatePromptsFactory prompts, Options options)
    : config_(config),
      paths_(std::move(paths)),
      clock_(clock),
      security_(security),
      errors_(errors),
      signatures_(signatures),
      tasks_(tasks),
      prompts_(std::move(prompts)),
      options_(std::move(options)) {}

UpdateService::UpdateService(const AppConfig& config, AppPaths paths, Clock& clock,
                             SecurityChannel& security, ErrorReporterService& errors,
                             SignatureVerifier& signatures, UnawaitedTasks& tasks,
                             UpdatePromptsFactory prompts)
    : UpdateService(config, std::move(paths), clock, security, errors, signatures, tasks,
                    std::move(prompts), Options{}) {}

QString UpdateService::setupPath(const UpdateInfo& info) const {
  return paths_.tempFile(
      QStringLiteral("Talvexor_Exam_Windows_Setup_v%1.exe").arg(info.latestVersionCode));
}

QString UpdateService::installerLogPath() const {
  return paths_.tempFile(QStringLiteral("talvexor_update.log"));
}

QString UpdateService::fallbackScriptPath() const {
  return paths_.tempFile(QString::fromLatin1(kFallbackScript));
}

QCoro::Task<> UpdateService::checkForUpdates(QWidget* screen, bool manual) {
  if (!manual) {
    if (automaticCheckDone_) co_return;
    automaticCheckDone_ = true;
  }
  if (checkRunning_ || updateDialogActive_) co_return;
  checkRunning_ = true;
  Prompts prompts(prompts_(screen));
  try {
    co_await _check(prompts, manual);
  } catch (...) {
    qWarning().noquote() << kLogTag
                         << "check failed:" << UnawaitedTasks::describeCurrentException();
  }
  checkRunning_ = false;
}

QCoro::Task<> UpdateService::_check(Prompts prompts, bool manual) {
  HttpClient http(clientOptions(options_.checkTimeout, options_.checkTimeout));
  if (manual) prompts->showChecking();
  HttpRequest request;
  request.url = serverUrl(
      config_,
      QStringLiteral("/api/check-update?app=windows&version_code=%1").arg(config_.versionCode));
  request.maxBodyBytes = kMaxUpdateReplyBytes;
  const HttpResult result = co_await http.send(std::move(request));
  if (manual && prompts->alive()) prompts->closeChecking();

  if (!result.ok()) {
    qDebug().noquote() << kLogTag << "check failed:" << result.failure().text();
    if (manual && prompts->alive()) {
      prompts->closeChecking();
      prompts->showError(QStringLiteral("Tidak dapat terhubung ke server pembaruan (") +
                         result.failure().userText() + u')');
    }
    co_return;
  }
  auto reply = result.response().status == 200
                   ? readUpdateReply(result.response().body)
                   : std::variant<UpdateInfo, UpdateRefusal>(
                         UpdateRefusal{QStringLiteral("reply-json"),
                                       QStringLiteral("HTTP %1").arg(result.response().status)});
  if (const auto* unreadable = std::get_if<UpdateRefusal>(&reply)) {
    qDebug().noquote() << kLogTag << "reply refused:" << verdictText(*unreadable);
    if (manual && prompts->alive())
      prompts->showError(unreadable->rule == u"version-code"
                             ? QStringLiteral("Tidak dapat terhubung ke server pembaruan (") +
                                   unreadable->detail + u')'
                             : update_text::kUnreadableReply);
    co_return;
  }
  if (!prompts->alive()) co_return;
  UpdateInfo& offered = std::get<UpdateInfo>(reply);
  const auto refusal =
      offerRefusal(offered, UpdatePolicy::fromConfig(config_), options_.selfInstall);
  if (!refusal) {
    tasks_.start(_showUpdateAvailableDialog(prompts, std::move(offered)));
    co_return;
  }
  if (refusal->rule != u"no-update") co_await _logRefusedOffer(offered, *refusal);
  if (!manual || !prompts->alive()) co_return;
  if (refusal->rule == u"publisher")
    prompts->showError(update_text::kNoPublisher);
  else if (refusal->rule == u"https")
    prompts->showError(update_text::kInsecureDownload);
  else
    tasks_.start(prompts->showUpToDate());  // nothing newer: a downgrade is no update
}

QCoro::Task<> UpdateService::_logRefusedOffer(const UpdateInfo& info,
                                              const UpdateRefusal& refusal) {
  Json extra = Json::object();
  extra["rule"] = refusal.rule.toStdString();
  extra["downloadUrl"] = info.downloadUrl.left(500).toStdString();
  co_await errors_.logError(QStringLiteral("Pembaruan v%1 ditolak: %2")
                                .arg(info.latestVersionName.left(50), verdictText(refusal)),
                            QStringLiteral("UPDATE_REFUSED"),
                            QStringLiteral("UpdateService._check"), extra);
}

QCoro::Task<> UpdateService::_showUpdateAvailableDialog(Prompts prompts, UpdateInfo info) {
  if (updateDialogActive_) co_return;
  updateDialogActive_ = true;
  if (!options_.selfInstall) {
    co_await prompts->showInstalledByTechnician(info);
    updateDialogActive_ = false;
    co_return;
  }
  const bool updateNow = co_await prompts->askToUpdate(info);
  updateDialogActive_ = false;
  if (!updateNow || !prompts->alive()) co_return;
  co_await _startDownloadAndInstall(prompts, std::move(info));
}

QCoro::Task<> UpdateService::_startDownloadAndInstall(Prompts prompts, UpdateInfo info) {
  prompts->openDownload(info);
  prompts->setDownloadState(update_text::kPreparing, 0);
  std::optional<QString> error;
  try {
    error = co_await _obtainSetup(prompts, info);
    if (!error) {
      if (prompts->alive()) prompts->setDownloadState(update_text::kStarting, 1);
      error = co_await _handOver(info);
    }
  } catch (...) {
    error = UnawaitedTasks::describeCurrentException();
  }
  if (!error) co_return;  // the application is ending
  co_await _failurePath(prompts, std::move(info), *error);
}

QCoro::Task<std::optional<QString>> UpdateService::_obtainSetup(Prompts prompts, UpdateInfo info) {
  const QString setup = setupPath(info);
  bool reuse = false;
  if (QFileInfo::exists(setup)) {
    qint64 expected = info.fileBytes.value_or(0);
    if (expected <= kMinSetupBytes) {
      HttpClient http(
          clientOptions(options_.downloadConnectTimeout, options_.downloadReceiveTimeout));
      HttpRequest head;
      head.method = "HEAD";
      head.url = info.downloadUrl;
      const HttpResult r = co_await http.send(std::move(head));
      bool ok = false;
      const qint64 length =
          r.ok() ? r.response().header("content-length").trimmed().toLongLong(&ok) : 0;
      expected = ok ? length : 0;
    }
    reuse = expected > kMinSetupBytes && expected == QFileInfo(setup).size() &&
            isValidSetupExe(setup, info.sha256);
  }
  if (reuse) {
    if (prompts->alive()) prompts->setDownloadState(update_text::kReusing, 1);
    co_return std::nullopt;
  }
  co_return co_await _download(prompts, std::move(info));
}

QCoro::Task<std::optional<QString>> UpdateService::_downloadToFile(
    QString url, QString path, qint64 maxBytes, std::function<void(qint64, qint64)> onProgress) {
  QFile::remove(path);
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    failureDetail_ = QStringLiteral("cannot write %1: %2").arg(path, file->errorString());
    co_return QStringLiteral("berkas unduhan tidak dapat disimpan");
  }
  HttpClient http(clientOptions(options_.downloadConnectTimeout, options_.downloadReceiveTimeout));
  HttpRequest get;
  get.url = std::move(url);
  get.bodySink = file.get();
  get.maxBodyBytes = maxBytes;
  get.deadline = options_.downloadDeadline;
  get.onProgress = std::move(onProgress);
  const HttpResult result = co_await http.send(std::move(get));
  file->close();
  if (result.ok()) co_return std::nullopt;
  QFile::remove(path);
  failureDetail_ = result.failure().text();
  co_return result.failure().userText();
}

QCoro::Task<std::optional<QString>> UpdateService::_download(Prompts prompts, UpdateInfo info) {
  const QString setup = setupPath(info);
  const QString part = partialPath(info);
  std::weak_ptr<UpdatePrompts> weak = prompts;
  auto progress = [weak](qint64 received, qint64 total) {
    const auto p = weak.lock();
    if (!p || !p->alive() || total <= 0) return;
    p->setDownloadState(update_text::downloading(received, total),
                        double(received) / double(total));
  };
  const std::optional<QString> failed =
      co_await _downloadToFile(info.downloadUrl, part, setupDownloadCap(info), progress);
  if (failed) co_return failed;
  if (const auto problem = setupFileProblem(part, info.sha256)) {
    qDebug().noquote() << kLogTag << "downloaded file refused:" << setupRuleName(problem->rule)
                       << problem->detail;
    QFile::remove(part);
    co_return update_text::kInvalidSetup;
  }
  QFile::remove(setup);
  if (!QFile::rename(part, setup)) {
    QFile::remove(part);
    failureDetail_ = QStringLiteral("cannot rename %1 to %2").arg(part, setup);
    co_return QStringLiteral("berkas unduhan tidak dapat disimpan");
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> UpdateService::_handOver(UpdateInfo info) {
  co_await clock_.sleep(options_.beforeHandOver);
  const QString setup = setupPath(info);
  if (!QFileInfo::exists(setup))
    co_return QStringLiteral("Berkas Setup EXE tidak ditemukan: %1").arg(setup);
  // The copy in the temporary folder can be replaced by anyone; the trusted copy cannot.
  auto staged = options_.stage(paths_, setup);
  if (const auto* e = std::get_if<StagingError>(&staged)) {
    failureDetail_ = e->reason;
    co_return QStringLiteral("Berkas Setup EXE tidak dapat disalin ke folder tepercaya");
  }
  const QString installer = std::get<StagedFile>(staged).path;
  // The staged copy is the one judged and the one started.
  const auto refused =
      co_await setupRefusal(installer, info, UpdatePolicy::fromConfig(config_), signatures_);
  if (refused) {
    qWarning().noquote() << kLogTag << "staged setup refused:" << verdictText(*refused);
    QFile::remove(installer);
    co_return refused->rule == u"signature"
        ? update_text::kUntrustedSetup + QStringLiteral(" (") + refused->detail + u')'
        : update_text::kInvalidSetup;
  }
  qInfo().noquote() << kLogTag << "handing over" << installer << "sha256"
                    << info.sha256.value_or(QString()).trimmed().toLower();

  const QString logPath = installerLogPath();
  const bool accepted = co_await security_.launchInstallerAndExit(installer, logPath);
  if (accepted) co_return std::nullopt;
  co_await _relockAfterRefusedHandOff();

  QString lastError;
  for (int attempt = 1; attempt <= options_.startTries; ++attempt) {
    const std::optional<QString> startError =
        options_.startProcess(installer, setupArguments(logPath));
    if (!startError) {
      co_await security_.exitApp(/*emergencyOverride=*/true);
      co_return std::nullopt;
    }
    lastError = *startError;
    qDebug().noquote() << kLogTag << "setup start" << attempt << "failed:" << lastError;
    co_await clock_.sleep(options_.retryPause);
  }
  QFile::remove(installer);  // nothing will start it now
  failureDetail_ = lastError;
  co_return QStringLiteral("program setup tidak dapat dijalankan");
}

QCoro::Task<> UpdateService::_relockAfterRefusedHandOff() {
  // The host lifted the lockdown and wrote the sanctioned-exit override before it tried the
  // launch; neither may outlive a launch that did not happen.
  const bool locked = co_await security_.enableLockdown();
  const QString overrideFile = paths_.machineFile(QString::fromLatin1(kProctorOverrideFile));
  if (QFileInfo::exists(overrideFile) && !QFile::remove(overrideFile))
    qWarning().noquote() << kLogTag << "cannot delete" << overrideFile;
  if (!locked) qWarning().noquote() << kLogTag << "the host did not lock down again";
}

QCoro::Task<std::optional<QString>> UpdateService::_startFallback() {
  const QString thumbprint = normalisedThumbprint(config_.updateScriptThumbprint);
  if (thumbprint.isEmpty())
    co_return QStringLiteral("tidak ada penerbit skrip tepercaya di build ini");

  const QString script = fallbackScriptPath();
  const std::optional<QString> failed = co_await _downloadToFile(
      serverUrl(config_, QStringLiteral("/win")), script, kMaxFallbackScriptBytes, {});
  if (failed) co_return QStringLiteral("skrip fallback tidak dapat diunduh: ") + *failed;

  auto staged = options_.stage(paths_, script);
  QFile::remove(script);
  if (const auto* e = std::get_if<StagingError>(&staged)) {
    qWarning().noquote() << kLogTag << "fallback script not staged:" << e->reason;
    co_return QStringLiteral("skrip fallback tidak dapat disalin ke folder tepercaya");
  }
  const QString stagedScript = std::get<StagedFile>(staged).path;

  const SignatureCheck check = co_await signatures_.verify(stagedScript);
  if (const auto refused = pinnedPublisherRefusal(check, thumbprint)) {
    QFile::remove(stagedScript);
    co_return QStringLiteral("tanda tangan skrip fallback ditolak: ") + *refused;
  }

  const auto arguments = fallbackPowerShellArguments(stagedScript, thumbprint);
  if (!arguments) co_return QStringLiteral("jalur skrip fallback tidak dapat dipakai");
  if (!QFileInfo(options_.powerShellProgram).isAbsolute())
    co_return QStringLiteral("PowerShell sistem tidak ditemukan");
  co_return options_.startProcess(options_.powerShellProgram, *arguments);
}

QCoro::Task<> UpdateService::_failurePath(Prompts prompts, UpdateInfo info, QString error) {
  updateDialogActive_ = false;
  Json extra = Json::object();
  extra["downloadUrl"] = info.downloadUrl.toStdString();
  if (!failureDetail_.isEmpty()) extra["detail"] = failureDetail_.toStdString();
  failureDetail_.clear();
  co_await errors_.logError(QStringLiteral("Gagal mengunduh/menjalankan Setup EXE pembaruan v") +
                                info.latestVersionName + QStringLiteral(": ") + error,
                            QStringLiteral("UPDATE_ERROR"),
                            QStringLiteral("UpdateService._startDownloadAndInstall"), extra);
  tasks_.start(errors_.sendAllPendingReports());

  std::optional<QString> fallbackError;
  try {
    fallbackError = co_await _startFallback();
  } catch (...) {
    fallbackError = UnawaitedTasks::describeCurrentException();
  }
  if (!fallbackError) {
    co_await errors_.logError(
        QStringLiteral("Setup EXE gagal (") + error +
            QStringLiteral("), meluncurkan installer fallback PowerShell (irm)."),
        QStringLiteral("UPDATE_FALLBACK_IRM"));
    co_await errors_.sendAllPendingReports();
    co_await security_.exitApp(/*emergencyOverride=*/true);
    co_return;
  }
  co_await errors_.logError(
      QStringLiteral("Fallback PowerShell gagal diluncurkan: ") + *fallbackError,
      QStringLiteral("UPDATE_FALLBACK_FAILED"));
  co_await errors_.sendAllPendingReports();
  if (!prompts->alive()) co_return;
  prompts->closeDownload();
  prompts->showError(QStringLiteral("Gagal mengunduh berkas pembaruan: ") + error);
}

}  // namespace orv
