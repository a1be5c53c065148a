// Installs the WebView2 runtime on a PC that has none: three installers tried in turn (the
// school's bootstrapper, Microsoft's, the school's offline installer), each downloaded,
// size-checked, copied into the trusted folder, signature-checked and run silently; success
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

namespace orv {

struct AppConfig;
class SignatureVerifier;
class WebViewRuntimeService;

struct RuntimeInstallerSource {
  QUrl url;
  QString fileName;  // saved in the temporary folder under this name
  QString label;
  qint64 minimumSize = 0;
};

// The three installers in the order they are tried.
std::vector<RuntimeInstallerSource> runtimeInstallerSources(const AppConfig& config);

// Starts `program` with `arguments` and waits until it ends; the error text when it could not
// be started.
using InstallerRunner =
    std::function<QCoro::Task<std::optional<QString>>(QString program, QStringList arguments)>;
InstallerRunner processInstallerRunner();

class RuntimeInstaller {
 public:
  struct Options {
    AppPaths paths;  // tempDir for the downloads, machineDataDir for the trusted copies
    std::vector<RuntimeInstallerSource> sources;
    std::chrono::milliseconds connectTimeout{15000};
    std::chrono::milliseconds receiveTimeout{240000};
    InstallerRunner run = processInstallerRunner();
  };

  RuntimeInstaller(WebViewRuntimeService& runtime, SignatureVerifier& verifier, Options options);

  // True when a browser environment exists at the end. A second call while one runs answers
  // at once whether an environment exists.
  QCoro::Task<bool> installRuntimeAutomatically(std::function<void(const QString&)> onStatus);
  bool installing() const { return installing_; }

 private:
  // The error text of a failed attempt; none when it ran to its end (successful or not).
  QCoro::Task<std::optional<QString>> _tryInstaller(const RuntimeInstallerSource& source,
                                                    std::function<void(const QString&)> onStatus,
                                                    bool* installed);

  WebViewRuntimeService& runtime_;
  SignatureVerifier& verifier_;
  Options options_;
  bool installing_ = false;
};

// "Mengunduh <label>: 42% (1.2 / 2.9 MB)...".
QString downloadProgressText(const QString& label, qint64 received, qint64 total);

}  // namespace orv
