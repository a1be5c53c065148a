// The embedded browser behind one narrow seam: an environment (one persistent profile with
// its folder and browser arguments), web views created in it, and the environment's cookie
// store. Qt WebEngine implements it; nothing outside this file and web_engine.cpp touches
// Qt WebEngine types.
#pragma once

#include <qcorotask.h>
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWebEngineCookieStore;
class QWebEngineProfile;
class QWidget;

namespace orv {

class RequestInterceptor;
class WebView;
struct WebRequest;

struct WebEnvironmentOptions {
  std::optional<QString> browserExecutableFolder;  // none: the engine that came with us
  QString userDataFolder;                          // persistent storage (cookies, storage, cache)
  QString browserArguments;                        // Chromium switches, space separated
};

struct WebCookie {
  QByteArray name;
  QByteArray value;
  QString domain;  // as the store reports it, a leading dot for domain cookies
  QString path;
  bool secure = false;
  bool httpOnly = false;
  std::optional<QDateTime> expires;  // none: a session cookie

  friend bool operator==(const WebCookie&, const WebCookie&) = default;
};

// Whether a browser would send `cookie` with a request to `url` at `now`: host equal to the
// domain or below it, path prefix on a '/' boundary, https for secure cookies, not expired.
bool cookieMatchesUrl(const WebCookie& cookie, const QUrl& url, const QDateTime& now);

// What sites keep in a profile folder besides cookies and the cache: local and session
// storage, IndexedDB, Web SQL, file systems, service workers. The engine has no call that
// empties it, so it goes as files, while no profile uses the folder. The engine may still
// write late, after its profile is gone: a marker left in the folder makes the next start
// finish the removal before a profile opens it again.
//   at a normal end, once the environment is closed:  removePageStorage(folder, true)
//   at start, before the environment is created:      finishPageStorageRemoval(folder)
// A crash leaves no marker, so the drafts of the sitting it cut short are still there.
void removePageStorage(const QString& userDataFolder, bool finishAtNextStart);
void finishPageStorageRemoval(const QString& userDataFolder);

// The engine's cookie store has no query by address, so this keeps its own list from the
// store's announcements (connected before the first page loads).
class WebCookieStore : public QObject {
  Q_OBJECT
 public:
  explicit WebCookieStore(QWebEngineCookieStore* store, QObject* parent = nullptr);

  std::vector<WebCookie> allCookies() const;
  // The cookies a request to `url` would carry now.
  std::vector<WebCookie> cookiesFor(const QUrl& url) const;
  // `origin` lets the store check the cookie against the page that would set it.
  void setCookie(const WebCookie& cookie, const QUrl& origin = {});
  // True once the engine has announced the removal of every cookie; false when it had not
  // within a short grace period (the list then still shows what the engine holds).
  QCoro::Task<bool> deleteAllCookies();

 signals:
  void changed();

 private:
  QPointer<QWebEngineCookieStore> store_;
  std::vector<WebCookie> cookies_;
};

// One shared browser environment: a persistent profile in the user-data folder.
class WebEnvironment : public QObject {
  Q_OBJECT
 public:
  // The engine's Chromium version ("102.0.5005.177"); `browserFolder` cannot select another
  // engine here, so it only matters in that the answer is none when the folder is given but
  // does not exist.
  static std::optional<QString> engineVersion(const std::optional<QString>& browserFolder = {});

  // Creates the environment, or none with `error` set. The browser arguments reach Chromium
  // only when no environment was created before in this process (the engine starts once);
  // later ones get the folder but keep the running engine's switches.
  static std::unique_ptr<WebEnvironment> create(const WebEnvironmentOptions& options,
                                                QString* error = nullptr);
  ~WebEnvironment() override;

  const WebEnvironmentOptions& options() const { return options_; }
  // Whether this environment's arguments were the ones the engine started with.
  bool argumentsApplied() const { return argumentsApplied_; }
  QWebEngineProfile* profile() const { return profile_; }
  WebCookieStore& cookieStore() { return *cookies_; }

  // Puts every request of this profile's pages (any resource type) to `filter` first; a
  // false answer refuses it. Replaces an earlier filter.
  void setRequestFilter(std::function<bool(const WebRequest&)> filter);

  // Detaches every view's page, then deletes the profile. The environment is unusable after.
  void close();
  bool isClosed() const { return profile_ == nullptr; }

 private:
  friend class WebView;
  WebEnvironment(WebEnvironmentOptions options, bool argumentsApplied);
  void attach(WebView* view);

  WebEnvironmentOptions options_;
  bool argumentsApplied_ = false;
  QWebEngineProfile* profile_ = nullptr;
  WebCookieStore* cookies_ = nullptr;
  RequestInterceptor* interceptor_ = nullptr;
  std::vector<QPointer<WebView>> views_;
};

struct WebViewSettings {
  bool contextMenuEnabled = false;
  int textZoomPercent = 100;  // applied as the page's zoom factor
  bool mixedContentAllowed = true;
  bool scriptsCanOpenWindows = true;  // window.open reaches the new-window handler
  QString userAgent;                  // empty: the engine's own
  // Runs in every frame of every document (iframes included) before the page's own
  // scripts, in the page's main world; empty: none.
  QString everyFrameScript;
};

enum class NavigationType {
  LinkClicked,
  Typed,
  FormSubmitted,
  BackForward,
  Reload,
  Redirect,
  Other
};

struct NavigationRequest {
  QUrl url;
  bool isMainFrame = true;
  NavigationType type = NavigationType::Other;
};

// A main-frame load that failed before any HTTP answer (connection refused, unknown host...).
struct LoadError {
  QUrl url;
  bool isMainFrame = true;
  int code = 0;         // the engine's (negative) net error code
  QString description;  // the engine's text
  QString type;         // the error's kind: "ConnectionError", "CertificateError", ...
};

// The main document answered with an HTTP error status.
struct HttpError {
  QUrl url;
  bool isMainFrame = true;
  int status = 200;
};

// A page's alert(), confirm() or prompt(), or the engine's question before leaving a page
// whose script asked for one (beforeunload).
struct ScriptDialogRequest {
  enum class Kind { Alert, Confirm, Prompt, LeavePage };
  Kind kind = Kind::Alert;
  QUrl origin;
  QString message;      // LeavePage: empty, the asker words it
  QString defaultText;  // Prompt only
};

struct ScriptDialogAnswer {
  bool accepted = false;
  QString text;  // Prompt only
};

class WebView : public QObject {
  Q_OBJECT
 public:
  // true lets the navigation go on.
  using NavigationDecider = std::function<bool(const NavigationRequest&)>;
  // A page asked for a new window for `url`; the view never opens one itself.
  using NewWindowHandler = std::function<void(const QUrl& url)>;

  WebView(WebEnvironment& environment, const WebViewSettings& settings, QWidget* parent = nullptr);
  ~WebView() override;

  // Settings for the documents the view loads from now on: a view made before its screen
  // knew them (the engine's warm-up) takes its screen's. The user agent is the profile's.
  void applySettings(const WebViewSettings& settings);

  // The view widget to lay out; the caller may re-parent it. Deleted with this object when
  // it still exists then.
  QWidget* widget() const;

  // Also decides addresses of schemes the engine would hand to the desktop (mailto:, ...):
  // without a decider they are never handed on.
  void setNavigationDecider(NavigationDecider decider);
  // Headers to add to a request of this view's page (main frame, frames and sub-resources).
  // The page's own interceptor: a profile's, shared by every view, runs before it. With
  // headers set, a main-frame redirect is loaded afresh at its target, so that it gets the
  // target's own headers (the engine would keep the first request's).
  using RequestHeaders =
      std::function<std::vector<std::pair<QByteArray, QByteArray>>(const QUrl& url)>;
  void setRequestHeaders(RequestHeaders headers);
  void setNewWindowHandler(NewWindowHandler handler) { newWindow_ = std::move(handler); }

  // Script dialogs never open a window of their own: the handler shows them and calls
  // `answer` once, now or later from the event loop; the page's script waits until then.
  // Without a handler, and when the view goes first, a dialog is declined.
  using ScriptDialogHandler = std::function<void(
      const ScriptDialogRequest& request, std::function<void(const ScriptDialogAnswer&)> answer)>;
  void setScriptDialogHandler(ScriptDialogHandler handler) { scriptDialogs_ = std::move(handler); }

  void load(const QUrl& url);
  void reload();
  void goBack();
  bool canGoBack() const;
  QUrl url() const;
  QString title() const;

  void setTextZoom(int percent);
  int textZoom() const { return zoomPercent_; }

  // The script's value; an invalid QVariant when it threw, returned a Promise or the view is
  // gone. Runs in the page's main world.
  QCoro::Task<QVariant> runJavaScript(QString code);

  WebEnvironment* environment() const { return environment_; }
  bool hasPage() const;

 signals:
  void loadStarted();
  void loadProgress(int percent);
  // A main-frame load ended (successfully or not); `url` empty when unknown.
  void loadStopped(const QUrl& url);
  void historyChanged();
  void loadError(const orv::LoadError& error);
  void httpError(const orv::HttpError& error);
  // A page asked for files (an <input type=file>, a picker). No file dialog ever opens: the
  // page gets no file.
  void fileChoiceRefused(const QUrl& pageUrl);

 private:
  class Page;
  friend class Page;
  friend class WebEnvironment;
  void releasePage();
  bool decideNavigation(const NavigationRequest& request);
  void requestNewWindow(const QUrl& url);

  QPointer<WebEnvironment> environment_;
  QPointer<QWidget> view_;
  Page* page_ = nullptr;
  NavigationDecider decider_;
  NewWindowHandler newWindow_;
  ScriptDialogHandler scriptDialogs_;
  class HeaderInterceptor;
  HeaderInterceptor* headerInterceptor_ = nullptr;  // a child; outlives the page
  int freshRedirects_ = 0;                          // main-frame redirects in a row loaded afresh
  int zoomPercent_ = 100;
  QUrl refusedMainFrame_;  // the engine reports a refused navigation as a stopped load
};

}  // namespace orv
