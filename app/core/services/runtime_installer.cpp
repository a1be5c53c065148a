#include "app/core/services/runtime_installer.h"

#include <qcoroprocess.h>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "app/core/app_config.h"
#include "app/core/platform/http_client.h"
#include "app/core/platform/product_name.h"
#include "app/core/platform/signature_verifier.h"
#include "app/core/platform/trusted_staging.h"
#include "app/core/services/error_log.h"
#include "app/core/services/webview_runtime_service.h"

namespace orv {

namespace {

QUrl onServer(const AppConfig& config, const QString& path) {
  QString base = config.serverBaseUrl.toString();
  while (base.endsWith('/')) base.chop(1);
  return QUrl(base + path);
}

QString megabytes(qint64 bytes) { return QString::number(double(bytes) / 1048576.0, 'f', 1); }

}  // namespace

std::vector<RuntimeInstallerSource> runtimeInstallerSources(const AppConfig& config) {
  // Microsoft's bootstrapper is under 2 MB and the offline installer under 300 MB; the
  // maxima leave room for growth and stop a server that sends without end.
  constexpr qint64 kBootstrapperMax = 20LL * 1024 * 1024;
  constexpr qint64 kOfflineMax = 600LL * 1024 * 1024;
  const QStringList names = config.webView2ProductNames;
  return {
      {onServer(config, "/MicrosoftEdgeWebview2Setup.exe"), "MicrosoftEdgeWebview2Setup.exe",
       "Bootstrapper WebView2 (Server Sekolah)", 500'000, kBootstrapperMax, names},
      {config.webView2BootstrapperUrl, "MicrosoftEdgeWebview2Setup_ms.exe",
       "Bootstrapper WebView2 (Microsoft)", 500'000, kBootstrapperMax, names},
      {onServer(config, "/MicrosoftEdgeWebView2RuntimeInstallerX64.exe"),
       "MicrosoftEdgeWebView2RuntimeInstallerX64.exe", "WebView2 Offline Installer (~281 MB)",
       100'000'000, kOfflineMax, names},
  };
}

QString downloadProgressText(const QString& label, qint64 received, qint64 total) {
  const int percent = int(double(received) / double(total) * 100.0);
  return "Mengunduh " + label + ": " + QString::number(percent) + "% (" + megabytes(received) +
         " / " + megabytes(total) + " MB)...";
}

InstallerRunner processInstallerRunner(std::chrono::milliseconds limit) {
  return [limit](QString program, QStringList arguments) -> QCoro::Task<std::optional<QString>> {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    if (!process.waitForStarted(15000)) co_return process.errorString();
    // A silent install takes minutes; its output and exit code say nothing we act on. A hung
    // one is ended, so the install can go on to the next installer.
    auto waiting = qCoro(process).waitForFinished(limit);
    const bool finished = co_await waiting;
    if (finished) co_return std::nullopt;
    process.kill();
    process.waitForFinished(5000);
    co_return QStringLiteral("installer did not finish within %1 s").arg(limit.count() / 1000);
  };
}

RuntimeInstaller::RuntimeInstaller(WebViewRuntimeService& runtime, SignatureVerifier& verifier,
                                   Options options)
    : runtime_(runtime), verifier_(verifier), options_(std::move(options)) {}

QCoro::Task<bool> RuntimeInstaller::installRuntimeAutomatically(
    std::function<void(const QString&)> onStatus) {
  if (installing_) co_return runtime_.environment() != nullptr;
  installing_ = true;
  // Whatever ends the install, an exception included, the flag goes with it.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{installing_};
  auto report = [&](const QString& text) {
    if (onStatus) onStatus(text);
  };
  for (const RuntimeInstallerSource& source : options_.sources) {
    bool installed = false;
    std::optional<Failure> failure;
    try {
      auto attempt = _tryInstaller(source, report, &installed);
      failure = co_await attempt;
    } catch (...) {
      failure =
          Failure{QStringLiteral("kesalahan tak terduga"), QStringLiteral("unexpected failure")};
    }
    if (installed) {
      report(QStringLiteral("WebView2 Runtime berhasil dipasang & aktif!"));
      co_return true;
    }
    if (failure) {
      auto logging = _logFailure(source, *failure);
      co_await logging;
      report("Percobaan " + source.label + " gagal (" + failure->shown +
             "), mencoba alternatif...");
    }
  }
  if (options_.pushReports) options_.pushReports();
  co_return false;
}

QCoro::Task<> RuntimeInstaller::_logFailure(RuntimeInstallerSource source, Failure failure) {
  qWarning().noquote() << "[RuntimeInstaller] " + source.label + ": " + failure.detail;
  if (!options_.errors) co_return;
  nlohmann::ordered_json extra = nlohmann::ordered_json::object();
  extra["url"] = source.url.toString().toStdString();
  extra["detail"] = failure.detail.toStdString();
  if (!failure.sha256.isEmpty()) extra["sha256"] = failure.sha256.toStdString();
  auto logging = options_.errors->logError(
      "Gagal memasang WebView2 dari " + source.label + ": " + failure.shown,
      QStringLiteral("WEBVIEW2_INSTALL_ERROR"), QStringLiteral("RuntimeInstaller._tryInstaller"),
      extra);
  co_await logging;
}

QCoro::Task<std::optional<RuntimeInstaller::Failure>> RuntimeInstaller::_tryInstaller(
    const RuntimeInstallerSource& source, std::function<void(const QString&)> onStatus,
    bool* installed) {
  onStatus("Mengunduh " + source.label + "...");
  QDir().mkpath(options_.paths.tempDir);
  const QString target = options_.paths.tempFile(source.fileName);
  QFile::remove(target);
  // The download is only a source for the trusted copy; neither stays once the attempt ends.
  struct Remove {
    QString path;
    ~Remove() {
      if (!path.isEmpty()) QFile::remove(path);
    }
  } removeDownload{target}, removeStaged{};

  {
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly))
      co_return Failure{QStringLiteral("berkas unduhan tidak dapat disimpan"),
                        "cannot open " + target + ": " + file.errorString()};
    HttpClient http({{}, {}, options_.connectTimeout, options_.receiveTimeout});
    HttpRequest request;
    request.url = source.url.toString();
    request.bodySink = &file;
    request.maxBodyBytes = source.maximumSize > 0 ? source.maximumSize : kHttpDefaultMaxBodyBytes;
    request.deadline = options_.downloadDeadline;
    const QString label = source.label;
    request.onProgress = [onStatus, label](qint64 received, qint64 total) {
      if (total > 0) onStatus(downloadProgressText(label, received, total));
    };
    auto downloading = http.send(std::move(request));
    const HttpResult result = co_await downloading;
    file.close();
    if (!result.ok()) co_return Failure{result.failure().userText(), result.failure().text()};
  }

  const QFileInfo downloaded(target);
  if (!downloaded.isFile() || downloaded.size() < source.minimumSize) co_return std::nullopt;

  const auto staged = options_.stage(options_.paths, target);
  if (const auto* failed = std::get_if<StagingError>(&staged))
    co_return Failure{QStringLiteral("berkas tidak dapat disalin ke folder tepercaya"),
                      failed->reason};
  const QString program = std::get<StagedFile>(staged).path;
  removeStaged.path = program;
  auto running = _verifyAndRun(source, program, onStatus);
  if (auto failure = co_await running) co_return failure;

  runtime_.reset();
  auto initialising = runtime_.ensureInitialized();
  WebEnvironment* environment = co_await initialising;
  *installed = environment != nullptr;
  co_return std::nullopt;
}

QCoro::Task<std::optional<RuntimeInstaller::Failure>> RuntimeInstaller::_verifyAndRun(
    const RuntimeInstallerSource& source, const QString& program,
    std::function<void(const QString&)> onStatus) {
  auto verifying = verifier_.verify(program);
  const SignatureCheck check = co_await verifying;
  if (const auto refused = runtimeInstallerRefusal(check))
    co_return Failure{*refused, *refused + QStringLiteral(" [") + check.signer + u']'};

  QFile file(program);
  QCryptographicHash sha256(QCryptographicHash::Sha256);
  if (!file.open(QIODevice::ReadOnly) || !sha256.addData(&file))
    co_return Failure{QStringLiteral("berkas tidak dapat dibaca"),
                      "cannot read " + program + ": " + file.errorString()};
  file.close();
  const QString digest = QString::fromLatin1(sha256.result().toHex());

  // A Microsoft signature alone admits any Microsoft program; the version resource says
  // whether this one is a runtime installer.
  const ProductNameRead product = readProductNames(program);
  if (!productNamesAccepted(product.names, source.productNames)) {
    const QString found = product.names.isEmpty()
                              ? "none (" + product.error + ")"
                              : '"' + product.names.join(QStringLiteral("\", \"")) + '"';
    co_return Failure{QStringLiteral("nama produk berkas tidak cocok dengan WebView2 Runtime"),
                      "product name " + found + " is not one of \"" +
                          source.productNames.join(QStringLiteral("\", \"")) + "\" (sha256 " +
                          digest + ")",
                      digest};
  }
  qInfo().noquote() << "[RuntimeInstaller] running" << source.label << "sha256" << digest
                    << "signer" << check.signer << "thumbprint" << check.thumbprint << "product"
                    << product.names.join(QStringLiteral(", "));

  onStatus(QStringLiteral("Memasang WebView2 Runtime secara silent (mohon tunggu)..."));
  auto running = options_.run(program, {QStringLiteral("/silent"), QStringLiteral("/install")});
  const std::optional<QString> runError = co_await running;
  if (runError)
    co_return Failure{QStringLiteral("installer tidak dapat dijalankan sampai selesai"), *runError};
  co_return std::nullopt;
}

}  // namespace orv
