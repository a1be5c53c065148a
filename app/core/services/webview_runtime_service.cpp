#include "app/core/services/webview_runtime_service.h"

#include <qcorosignal.h>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <algorithm>
#include <exception>

namespace orv {

namespace {

bool holdsBrowser(const QString& folder) {
  return QFileInfo(QDir(folder).filePath(QString::fromLatin1(kBrowserExecutableName))).isFile();
}

QString orNull(const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); }

constexpr char kSiteStorageWipeMarker[] = "wipe_site_storage.request";
// Chromium's per-site stores inside a profile folder; cookies are deleted through the store.
constexpr const char* kSiteStorageFolders[] = {
    "Local Storage", "Session Storage", "IndexedDB",    "Service Worker", "databases",
    "File System",   "Storage",         "blob_storage", "WebStorage",     "QuotaManager"};

}  // namespace

QString fallbackBrowserArguments() {
  return QString::fromLatin1(kPrimaryBrowserArguments) + QStringLiteral(" --disable-gpu");
}

QString safeGpuSessionFolder(const QString& primaryFolder) {
  QString path = QDir::cleanPath(primaryFolder);
  return path + QString::fromLatin1(kSafeGpuSuffix);
}

EnvironmentLookup processEnvironment() {
  return [](const QString& name) -> std::optional<QString> {
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(name)) return std::nullopt;
    return env.value(name);
  };
}

QStringList runtimeCandidateFolders(const EnvironmentLookup& env) {
  auto value = [&](const char* name, const char* fallback) {
    const auto v = env(QString::fromLatin1(name));
    return v && !v->isEmpty() ? *v : QString::fromLatin1(fallback);
  };
  const QString x86 = value("ProgramFiles(x86)", "C:/Program Files (x86)");
  const QString programFiles = value("ProgramFiles", "C:/Program Files");
  QStringList out;
  out << QDir(x86).filePath("Microsoft/EdgeWebView/Application")
      << QDir(programFiles).filePath("Microsoft/EdgeWebView/Application");
  const auto local = env(QStringLiteral("LOCALAPPDATA"));
  if (local && !local->isEmpty()) out << QDir(*local).filePath("Microsoft/EdgeWebView/Application");
  out << QDir(x86).filePath("Microsoft/EdgeCore")
      << QDir(programFiles).filePath("Microsoft/EdgeCore");
  return out;
}

std::optional<QString> discoverBrowserExecutableFolder(const QString& executableDir,
                                                       const EnvironmentLookup& env,
                                                       bool onlyFixed) {
  try {
    const QString exeDir = QFileInfo(executableDir).canonicalFilePath();
    if (!exeDir.isEmpty()) {
      const QString fixed = QDir(exeDir).filePath(QString::fromLatin1(kFixedRuntimeFolder));
      if (QFileInfo(fixed).isDir() && holdsBrowser(fixed)) return fixed;
    }
    if (onlyFixed) return std::nullopt;

    for (const QString& candidate : runtimeCandidateFolders(env)) {
      const QFileInfo info(candidate);
      if (!info.isDir()) continue;
      if (holdsBrowser(candidate)) return candidate;
      // A folder that cannot be listed is an error, and an error ends the search.
      if (!info.isReadable() || !info.isExecutable()) return std::nullopt;
      QStringList subFolders;
      // NoSymLinks: a linked version folder is not followed.
      QDirIterator it(candidate, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
      while (it.hasNext()) subFolders << it.next();
      // Plain text order on purpose: the folder names are compared as text, not as versions.
      std::sort(subFolders.begin(), subFolders.end(), std::greater<QString>());
      for (const QString& sub : subFolders)
        if (holdsBrowser(sub)) return sub;
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

WebRuntimeEngine WebRuntimeEngine::qtWebEngine() {
  return {
      [](const std::optional<QString>& folder) { return WebEnvironment::engineVersion(folder); },
      [](const WebEnvironmentOptions& o, QString* error) {
        return WebEnvironment::create(o, error);
      }};
}

// One initialisation; every caller that arrives while it runs waits for the same `done`.
struct WebViewRuntimeService::Attempt : QObject {
  Q_OBJECT
 public:
  bool finished = false;
 signals:
  void done();
};

WebViewRuntimeService::WebViewRuntimeService(Options options) : options_(std::move(options)) {}

WebViewRuntimeService::~WebViewRuntimeService() {
  if (!environment_) return;
  const QString folder = environment_->options().userDataFolder;
  environment_->close();
  // The sitting ends with the program: the next student finds no page storage (drafts).
  removePageStorage(folder, /*finishAtNextStart=*/true);
}

QCoro::Task<> WebViewRuntimeService::initWebViewEnvironment() {
  if (environment_) co_return;
  if (inFlight_) {
    auto attempt = inFlight_;
    if (!attempt->finished) co_await qCoro(attempt.get(), &Attempt::done);
    co_return;
  }
  auto attempt = std::make_shared<Attempt>();
  inFlight_ = attempt;
  co_await _initInternal(attempt);
}

QCoro::Task<WebEnvironment*> WebViewRuntimeService::ensureInitialized() {
  co_await initWebViewEnvironment();
  co_return environment_.get();
}

QCoro::Task<> WebViewRuntimeService::dispose() {
  if (environment_) {
    try {
      co_await environment_->cookieStore().deleteAllCookies();
    } catch (...) {
    }
    const QString folder = environment_->options().userDataFolder;
    environment_->close();
    environment_.reset();
    removePageStorage(folder, /*finishAtNextStart=*/true);
  }
  inFlight_.reset();
}

void WebViewRuntimeService::reset() {
  if (environment_) environment_->close();
  environment_.reset();
  inFlight_.reset();
}

QString WebViewRuntimeService::siteStorageWipeMarker() const {
  return QDir(_resolveSessionDirectory()).filePath(QString::fromLatin1(kSiteStorageWipeMarker));
}

void WebViewRuntimeService::requestSiteStorageWipe() {
  QDir().mkpath(_resolveSessionDirectory());
  QFile marker(siteStorageWipeMarker());
  if (!marker.open(QIODevice::WriteOnly))
    qWarning().noquote() << "[WebViewRuntimeService] cannot request the storage wipe:"
                         << marker.errorString();
}

void WebViewRuntimeService::_wipeSiteStorageIfRequested(const QString& sessionFolder) {
  if (!QFileInfo::exists(siteStorageWipeMarker())) return;
  // Only while no environment of this process has the folders open.
  if (environment_) return;
  bool complete = true;
  for (const QString& folder : {sessionFolder, safeGpuSessionFolder(sessionFolder)}) {
    for (const char* name : kSiteStorageFolders) {
      QDir store(QDir(folder).filePath(QString::fromLatin1(name)));
      if (store.exists() && !store.removeRecursively()) complete = false;
    }
  }
  if (complete) QFile::remove(siteStorageWipeMarker());
  qDebug().noquote() << "[WebViewRuntimeService] site storage wiped" << (complete ? "" : "in part");
}

QString WebViewRuntimeService::_resolveSessionDirectory() const {
  if (!options_.paths.webViewUserDataDir.trimmed().isEmpty())
    return QDir::cleanPath(options_.paths.webViewUserDataDir);
  const QString temp = options_.paths.tempDir.isEmpty() ? QDir::tempPath() : options_.paths.tempDir;
  return QDir(temp).filePath(QStringLiteral("WebView2Session"));
}

QCoro::Task<> WebViewRuntimeService::_initInternal(std::shared_ptr<Attempt> attempt) {
  // Nothing here waits, but the operation stays asynchronous so callers are written for an
  // engine whose environment creation does.
  try {
    const auto& engine = options_.engine;
    browserFolder_ = discoverBrowserExecutableFolder(options_.paths.executableDir, options_.env,
                                                     /*onlyFixed=*/true);
    if (browserFolder_) {
      runtimeVersion_ = engine.version(browserFolder_);
    } else {
      runtimeVersion_ = engine.version(std::nullopt);
      if (!runtimeVersion_ || runtimeVersion_->isEmpty()) {
        runtimeVersion_.reset();
        if (auto found =
                discoverBrowserExecutableFolder(options_.paths.executableDir, options_.env)) {
          browserFolder_ = found;
          runtimeVersion_ = engine.version(browserFolder_);
        }
      }
    }

    if (!runtimeVersion_ && !browserFolder_) {
      qWarning().noquote()
          << "[WebViewRuntimeService] WebView2 Runtime not detected in registry or disk.";
    } else {
      const QString primary = _resolveSessionDirectory();
      QDir().mkpath(primary);
      _wipeSiteStorageIfRequested(primary);
      finishPageStorageRemoval(primary);
      finishPageStorageRemoval(safeGpuSessionFolder(primary));
      QString error;
      environment_ = engine.createEnvironment(
          {browserFolder_, primary, QString::fromLatin1(kPrimaryBrowserArguments)}, &error);
      if (!environment_) {
        qWarning().noquote() << "[WebViewRuntimeService] Primary create failed (" + error +
                                    "); retrying fallbacks...";
        if (!browserFolder_) {
          if (auto found =
                  discoverBrowserExecutableFolder(options_.paths.executableDir, options_.env))
            browserFolder_ = found;
        }
        const QString fallback = safeGpuSessionFolder(primary);
        QDir().mkpath(fallback);
        error.clear();
        environment_ = engine.createEnvironment(
            {browserFolder_, fallback, fallbackBrowserArguments()}, &error);
        if (!environment_)
          qWarning().noquote() << "[WebViewRuntimeService] Fallback create failed: " + error;
      }
      if (environment_) {
        qDebug().noquote() << "[WebViewRuntimeService] WebView2 ready (ver=" +
                                  orNull(runtimeVersion_) + ", folder=" + orNull(browserFolder_) +
                                  ", session=" + primary + ")";
      }
    }
  } catch (const std::exception& e) {
    qWarning().noquote() << "[WebViewRuntimeService] Runtime/Environment init failed: " +
                                QString::fromUtf8(e.what());
    environment_.reset();
  }
  if (!environment_ && inFlight_ == attempt) inFlight_.reset();
  attempt->finished = true;
  emit attempt->done();
  co_return;
}

}  // namespace orv

#include "webview_runtime_service.moc"
