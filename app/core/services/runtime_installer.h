// Installs the WebView2 runtime on a PC that has none: three installers tried in turn (the
// school's bootstrapper, Microsoft's, the school's offline installer), each downloaded,
// size-checked, copied into the trusted folder, signature- and product-checked and run
// silently; success
// is judged by creating the shared browser environment again. One install at a time.
#pragma once

#include <qcorotask.h>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "app/core/platform/paths.h"
#include "app/core/platform/trusted_staging.h"

namespace orv {

struct AppConfig;
class ErrorLog;
class SignatureVerifier;
class WebViewRuntimeService;

struct RuntimeInstallerSource {
  QUrl url;
  QString fileName;  // saved in the temporary folder under this name
  QString label;
  qint64 minimumSize = 0;
  qint64 maximumSize = 0;  // a longer download is stopped and refused
  // The ProductName values its version resource may carry; any other file is refused.
  QStringList productNames;
};

// The three installers in the order they are tried, each accepting the build's product names.
std::vector<RuntimeInstallerSource> runtimeInstallerSources(const AppConfig& config);

// Starts `program` with `arguments` and waits until it ends; the error text when it could not
// be started or was ended for running past `limit`.
using InstallerRunner =
    std::function<QCoro::Task<std::optional<QString>>(QString program, QStringList arguments)>;
InstallerRunner processInstallerRunner(std::chrono::milliseconds limit = std::chrono::minutes(20));

class RuntimeInstaller {
 public:
  struct Options {
    AppPaths paths;  // tempDir for the downloads, machineDataDir for the trusted copies
    std::vector<RuntimeInstallerSource> sources;
    std::chrono::milliseconds connectTimeout{15000};
    std::chrono::milliseconds receiveTimeout{240000};
    InstallerRunner run = processInstallerRunner();
    // Where failures go besides the console, and how they reach the server at once.
    ErrorLog* errors = nullptr;
    std::function<void()> pushReports;
    // The longest one download may take, however steadily its bytes trickle in.
    std::chrono::milliseconds downloadDeadline = std::chrono::minutes(60);
    // Copies a download into the trusted folder before it is checked.
    TrustedStager stage = [](const AppPaths& paths, const QString& source) {
      return stageTrustedCopy(paths, source);
    };
  };

  RuntimeInstaller(WebViewRuntimeService& runtime, SignatureVerifier& verifier, Options options);

  // True when a browser environment exists at the end. A second call while one runs answers
  // at once whether an environment exists.
  QCoro::Task<bool> installRuntimeAutomatically(std::function<void(const QString&)> onStatus);
  bool installing() const { return installing_; }

 private:
  struct Failure {
    QString shown;   // Indonesian, for the status line
    QString detail;  // for the log
    QString sha256;  // of the refused file, when it was read
  };
  // The failure of an attempt; none when it ran to its end (successful or not).
  QCoro::Task<std::optional<Failure>> _tryInstaller(const RuntimeInstallerSource& source,
                                                    std::function<void(const QString&)> onStatus,
                                                    bool* installed);
  QCoro::Task<std::optional<Failure>> _verifyAndRun(const RuntimeInstallerSource& source,
                                                    const QString& program,
                                                    std::function<void(const QString&)> onStatus);
  QCoro::Task<> _logFailure(RuntimeInstallerSource source, Failure failure);

  WebViewRuntimeService& runtime_;
  SignatureVerifier& verifier_;
  Options options_;
  bool installing_ = false;
};

// "Mengunduh <label>: 42% (1.2 / 2.9 MB)...".
QString downloadProgressText(const QString& label, qint64 received, qint64 total);

}  // namespace orv
