// The one shared browser environment of the application: every web view (exam pages, the
// Google sign-in page) and the Google account service use it, so a sign-in made before an
// exam is visible to the exam page. Finding the runtime, creating the environment (retrying
// once with the GPU off in its own folder) and tearing it down before the process ends or
// hands over to an installer. Never fails towards its callers: a missing environment means
// "no usable runtime".
#pragma once

#include <qcorotask.h>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/platform/paths.h"
#include "app/core/platform/web_engine.h"

namespace orv {

inline constexpr char kPrimaryBrowserArguments[] =
    "--renderer-process-limit=2 --process-per-site --disable-gpu-shader-disk-cache "
    "--disable-background-networking --disable-features=Translate,OptimizationHints,MediaRouter "
    "--disk-cache-size=33554432";
inline constexpr char kSafeGpuSuffix[] = "_SafeGpu";
inline constexpr char kBrowserExecutableName[] = "msedgewebview2.exe";
inline constexpr char kFixedRuntimeFolder[] = "webview2_fixed";

// The primary arguments followed by " --disable-gpu".
QString fallbackBrowserArguments();
// The primary session folder's path with "_SafeGpu" appended to its last component.
QString safeGpuSessionFolder(const QString& primaryFolder);

// Environment variables, behind a function so tests can set ProgramFiles, LOCALAPPDATA ...
using EnvironmentLookup = std::function<std::optional<QString>(const QString& name)>;
EnvironmentLookup processEnvironment();

// The folders a runtime may lie in, in search order (see the .cpp for the list).
QStringList runtimeCandidateFolders(const EnvironmentLookup& env);

// Where the runtime is: the fixed copy next to the executable first; unless `onlyFixed`, the
// candidate folders, each directly or in its newest-named sub-folder (plain text order, so
// "99..." sorts before "126..."). None when no folder holds the browser executable.
std::optional<QString> discoverBrowserExecutableFolder(const QString& executableDir,
                                                       const EnvironmentLookup& env,
                                                       bool onlyFixed = false);

// The engine operations the service needs; Qt WebEngine by default, replaced in tests that
// need a creation failure (which the real engine cannot be made to produce here).
struct WebRuntimeEngine {
  std::function<std::optional<QString>(const std::optional<QString>& browserFolder)> version;
  std::function<std::unique_ptr<WebEnvironment>(const WebEnvironmentOptions&, QString* error)>
      createEnvironment;

  static WebRuntimeEngine qtWebEngine();
};

class WebViewRuntimeService {
 public:
  struct Options {
    AppPaths paths;  // executableDir for the fixed runtime, webViewUserDataDir for the session
    EnvironmentLookup env = processEnvironment();
    WebRuntimeEngine engine = WebRuntimeEngine::qtWebEngine();
  };

  explicit WebViewRuntimeService(Options options);
  ~WebViewRuntimeService();
  WebViewRuntimeService(const WebViewRuntimeService&) = delete;
  WebViewRuntimeService& operator=(const WebViewRuntimeService&) = delete;

  // Completes once the environment exists or the attempt failed. Concurrent callers share
  // one attempt; after a failure the next call starts over.
  QCoro::Task<> initWebViewEnvironment();
  // The environment, or nullptr when no runtime could be used. The pointer stays valid until
  // dispose(); holders keep a QPointer.
  QCoro::Task<WebEnvironment*> ensureInitialized();
  // The end of the program's sitting: deletes all cookies, closes the environment after its
  // pages, removes its page storage (drafts) and forgets it; the next ensureInitialized
  // creates a new one. Never fails. Destroying the service ends a sitting the same way,
  // cookies aside.
  QCoro::Task<> dispose();

  // Drops the environment without deleting cookies, so the next ensureInitialized starts
  // over (after a runtime was installed).
  void reset();

  // Every site's stored data (local and session storage, IndexedDB, service workers, ...) of
  // the profile is deleted before the next environment of a later start opens it: the engine
  // offers no call for that while it runs.
  void requestSiteStorageWipe();
  // The marker of such a request, in the primary session folder.
  QString siteStorageWipeMarker() const;

  const std::optional<QString>& runtimeVersion() const { return runtimeVersion_; }
  const std::optional<QString>& browserExecutableFolder() const { return browserFolder_; }
  WebEnvironment* environment() const { return environment_.get(); }
  // The primary session folder.
  QString sessionDirectory() const { return _resolveSessionDirectory(); }

 private:
  struct Attempt;
  QCoro::Task<> _initInternal(std::shared_ptr<Attempt> attempt);
  QString _resolveSessionDirectory() const;
  void _wipeSiteStorageIfRequested(const QString& sessionFolder);

  Options options_;
  std::optional<QString> runtimeVersion_;
  std::optional<QString> browserFolder_;
  std::unique_ptr<WebEnvironment> environment_;
  std::shared_ptr<Attempt> inFlight_;
};

}  // namespace orv
