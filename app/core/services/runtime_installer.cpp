#include "app/core/services/runtime_installer.h"

#include <qcoroprocess.h>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "app/core/app_config.h"
#include "app/core/platform/http_client.h"
#include "app/core/platform/signature_verifier.h"
#include "app/core/platform/trusted_staging.h"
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
  return {
      {onServer(config, "/MicrosoftEdgeWebview2Setup.exe"), "MicrosoftEdgeWebview2Setup.exe",
       "Bootstrapper WebView2 (Server Sekolah)", 500'000},
      {config.webView2BootstrapperUrl, "MicrosoftEdgeWebview2Setup_ms.exe",
       "Bootstrapper WebView2 (Microsoft)", 500'000},
      {onServer(config, "/MicrosoftEdgeWebView2RuntimeInstallerX64.exe"),
       "MicrosoftEdgeWebView2RuntimeInstallerX64.exe", "WebView2 Offline Installer (~281 MB)",
       100'000'000},
  };
}

QString downloadProgressText(const QString& label, qint64 received, qint64 total) {
  const int percent = int(double(received) / double(total) * 100.0);
  return "Mengunduh " + label + ": " + QString::number(percent) + "% (" + megabytes(received) +
         " / " + megabytes(total) + " MB)...";
}

InstallerRunner processInstallerRunner() {
  return [](QString program, QStringList arguments) -> QCoro::Task<std::optional<QString>> {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    if (!process.waitForStarted(15000)) co_return process.errorString();
    // A silent install takes minutes; its output and exit code say nothing we act on.
    auto waiting = qCoro(process).waitForFinished(std::chrono::milliseconds(-1));
    co_await waiting;
    co_return std::nullopt;
  };
}

RuntimeInstaller::RuntimeInstaller(WebViewRuntimeService& runtime, SignatureVerifier& verifier,
                                   Options options)
    : runtime_(runtime), verifier_(verifier), options_(std::move(options)) {}

QCoro::Task<bool> RuntimeInstaller::installRuntimeAutomatically(
    std::function<void(const QString&)> onStatus) {
  if (installing_) co_return runtime_.environment() != nullptr;
  installing_ = true;
  auto report = [&](const QString& text) {
    if (onStatus) onStatus(text);
  };
  for (const RuntimeInstallerSource& source : options_.sources) {
    bool installed = false;
    auto attempt = _tryInstaller(source, report, &installed);
    const std::optional<QString> error = co_await attempt;
    if (installed) {
      report(QStringLiteral("WebView2 Runtime berhasil dipasang & aktif!"));
      installing_ = false;
      co_return true;
    }
    if (error) {
      qWarning().noquote() << "[WebViewRuntimeService] install " + source.label + ": " + *error;
      report("Percobaan " + source.label + " gagal (" + *error + "), mencoba alternatif...");
    }
  }
  installing_ = false;
  co_return false;
}

QCoro::Task<std::optional<QString>> RuntimeInstaller::_tryInstaller(
    const RuntimeInstallerSource& source, std::function<void(const QString&)> onStatus,
    bool* installed) {
  onStatus("Mengunduh " + source.label + "...");
  QDir().mkpath(options_.paths.tempDir);
  const QString target = options_.paths.tempFile(source.fileName);
  QFile::remove(target);

  {
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly)) co_return "tidak dapat menulis " + target;
    HttpClient http({{}, {}, options_.connectTimeout, options_.receiveTimeout});
    HttpRequest request;
    request.url = source.url.toString();
    request.bodySink = &file;
    const QString label = source.label;
    request.onProgress = [onStatus, label](qint64 received, qint64 total) {
      if (total > 0) onStatus(downloadProgressText(label, received, total));
    };
    auto downloading = http.send(std::move(request));
    const HttpResult result = co_await downloading;
    file.close();
    if (!result.ok()) co_return result.failure().text();
  }

  const QFileInfo downloaded(target);
  if (!downloaded.isFile() || downloaded.size() < source.minimumSize) co_return std::nullopt;

  const auto staged = stageTrustedCopy(options_.paths, target);
  if (const auto* failed = std::get_if<StagingError>(&staged)) co_return failed->reason;
  const QString program = std::get<StagedFile>(staged).path;
  auto verifying = verifier_.verify(program);
  const SignatureCheck check = co_await verifying;
  if (!check.valid) co_return check.reason;

  onStatus(QStringLiteral("Memasang WebView2 Runtime secara silent (mohon tunggu)..."));
  auto running = options_.run(program, {QStringLiteral("/silent"), QStringLiteral("/install")});
  const std::optional<QString> runError = co_await running;
  if (runError) co_return *runError;

  runtime_.reset();
  auto initialising = runtime_.ensureInitialized();
  WebEnvironment* environment = co_await initialising;
  *installed = environment != nullptr;
  co_return std::nullopt;
}

}  // namespace orv
