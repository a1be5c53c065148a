#include "app/core/platform/web_engine.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <qcorosignal.h>
#include <qcorotimer.h>
#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QRegularExpression>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include "app/core/platform/request_interceptor.h"

namespace orv {

namespace {

// Chromium starts once per process, with the switches it finds at that moment; this records
// that it has been asked to start, which no Qt call can tell us.
bool gEngineStarted = false;

WebCookie toWebCookie(const QNetworkCookie& c) {
  WebCookie w;
  w.name = c.name();
  w.value = c.value();
  w.domain = c.domain();
  w.path = c.path().isEmpty() ? QStringLiteral("/") : c.path();
  w.secure = c.isSecure();
  w.httpOnly = c.isHttpOnly();
  if (!c.isSessionCookie()) w.expires = c.expirationDate();
  return w;
}

QNetworkCookie toNetworkCookie(const WebCookie& w) {
  QNetworkCookie c(w.name, w.value);
  c.setDomain(w.domain);
  c.setPath(w.path);
  c.setSecure(w.secure);
  c.setHttpOnly(w.httpOnly);
  if (w.expires) c.setExpirationDate(*w.expires);
  return c;
}

bool sameCookie(const WebCookie& a, const WebCookie& b) {
  return a.name == b.name && a.domain.compare(b.domain, Qt::CaseInsensitive) == 0 &&
         a.path == b.path;
}

NavigationType toNavigationType(QWebEnginePage::NavigationType type) {
  switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
      return NavigationType::LinkClicked;
    case QWebEnginePage::NavigationTypeTyped:
      return NavigationType::Typed;
    case QWebEnginePage::NavigationTypeFormSubmitted:
      return NavigationType::FormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward:
      return NavigationType::BackForward;
    case QWebEnginePage::NavigationTypeReload:
      return NavigationType::Reload;
    case QWebEnginePage::NavigationTypeRedirect:
      return NavigationType::Redirect;
    default:
      return NavigationType::Other;
  }
}

QString errorTypeName(QWebEngineLoadingInfo::ErrorDomain domain) {
  switch (domain) {
    case QWebEngineLoadingInfo::InternalErrorDomain:
      return QStringLiteral("InternalError");
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
      return QStringLiteral("ConnectionError");
    case QWebEngineLoadingInfo::CertificateErrorDomain:
      return QStringLiteral("CertificateError");
    case QWebEngineLoadingInfo::HttpErrorDomain:
      return QStringLiteral("HttpError");
    case QWebEngineLoadingInfo::FtpErrorDomain:
      return QStringLiteral("FtpError");
    case QWebEngineLoadingInfo::DnsErrorDomain:
      return QStringLiteral("DnsError");
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
      return QStringLiteral("HttpStatus");
    default:
      return QStringLiteral("UnknownError");
  }
}

std::optional<qint64> diskCacheSize(const QString& arguments) {
  static const QRegularExpression re(QStringLiteral("--disk-cache-size=(\\d+)"));
  const auto m = re.match(arguments);
  if (!m.hasMatch()) return std::nullopt;
  return m.captured(1).toLongLong();
}

// Stands between a script callback and the coroutine that waits for it; the callback may
// come after the waiter is gone, so it is the only owner-free piece.
class ScriptResult : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 signals:
  void done(const QVariant& value);
};

}  // namespace

bool cookieMatchesUrl(const WebCookie& cookie, const QUrl& url, const QDateTime& now) {
  const QString host = url.host().toLower();
  if (host.isEmpty()) return false;
  QString domain = cookie.domain.toLower();
  const bool domainCookie = domain.startsWith('.');
  if (domainCookie) domain.remove(0, 1);
  if (domain.isEmpty()) return false;
  const bool hostMatches = host == domain || (domainCookie && host.endsWith('.' + domain));
  if (!hostMatches) return false;

  const QString cookiePath = cookie.path.isEmpty() ? QStringLiteral("/") : cookie.path;
  QString path = url.path(QUrl::FullyEncoded);
  if (path.isEmpty()) path = QStringLiteral("/");
  if (path != cookiePath) {
    if (!path.startsWith(cookiePath)) return false;
    if (!cookiePath.endsWith('/') && path.at(cookiePath.size()) != '/') return false;
  }

  if (cookie.secure && url.scheme().compare("https", Qt::CaseInsensitive) != 0) return false;
  if (cookie.expires && *cookie.expires <= now) return false;
  return true;
}

// ---- page storage ----

namespace {

const QStringList& pageStorageFolders() {
  static const QStringList folders{
      QStringLiteral("Local Storage"),  QStringLiteral("Session Storage"),
      QStringLiteral("IndexedDB"),      QStringLiteral("databases"),
      QStringLiteral("File System"),    QStringLiteral("Service Worker"),
      QStringLiteral("WebStorage"),     QStringLiteral("blob_storage"),
      QStringLiteral("shared_proto_db")};
  return folders;
}

const QString kStorageRemovalMarker = QStringLiteral("orv-page-storage-removal");

void removePageStorageFolders(const QDir& profile) {
  for (const QString& name : pageStorageFolders()) {
    QDir folder(profile.filePath(name));
    if (folder.exists() && !folder.removeRecursively())
      qWarning().noquote() << "[WebEngine] page storage not fully removed:" << folder.path();
  }
}

}  // namespace

void removePageStorage(const QString& userDataFolder, bool finishAtNextStart) {
  if (userDataFolder.isEmpty()) return;
  const QDir profile(userDataFolder);
  if (!profile.exists()) return;
  if (finishAtNextStart) {
    QFile marker(profile.filePath(kStorageRemovalMarker));
    if (marker.open(QIODevice::WriteOnly)) marker.close();
  }
  removePageStorageFolders(profile);
}

void finishPageStorageRemoval(const QString& userDataFolder) {
  if (userDataFolder.isEmpty()) return;
  QDir profile(userDataFolder);
  if (!profile.exists(kStorageRemovalMarker)) return;
  removePageStorageFolders(profile);
  profile.remove(kStorageRemovalMarker);
}

// ---- WebCookieStore ----

WebCookieStore::WebCookieStore(QWebEngineCookieStore* store, QObject* parent)
    : QObject(parent), store_(store) {
  if (!store) return;
  connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& c) {
    const WebCookie w = toWebCookie(c);
    auto it = std::find_if(cookies_.begin(), cookies_.end(),
                           [&](const WebCookie& k) { return sameCookie(k, w); });
    if (it != cookies_.end())
      *it = w;
    else
      cookies_.push_back(w);
    emit changed();
  });
  connect(store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie& c) {
    const WebCookie w = toWebCookie(c);
    std::erase_if(cookies_, [&](const WebCookie& k) { return sameCookie(k, w); });
    emit changed();
  });
  // Cookies already on disk are announced through cookieAdded.
  store->loadAllCookies();
}

std::vector<WebCookie> WebCookieStore::allCookies() const { return cookies_; }

std::vector<WebCookie> WebCookieStore::cookiesFor(const QUrl& url) const {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  std::vector<WebCookie> out;
  for (const auto& c : cookies_)
    if (cookieMatchesUrl(c, url, now)) out.push_back(c);
  return out;
}

void WebCookieStore::setCookie(const WebCookie& cookie, const QUrl& origin) {
  if (store_) store_->setCookie(toNetworkCookie(cookie), origin);
}

QCoro::Task<bool> WebCookieStore::deleteAllCookies() {
  if (!store_) co_return false;
  QPointer<WebCookieStore> self(this);
  store_->deleteAllCookies();
  // The engine deletes in the background and announces each removal; wait for them (a
  // little while at most) so that whoever closes the profile next does not cut it short.
  QElapsedTimer waited;
  waited.start();
  constexpr qint64 kGraceMs = 2000;
  while (self && !cookies_.empty() && waited.elapsed() < kGraceMs)
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
  co_return self&& cookies_.empty();
}

// ---- WebEnvironment ----

std::optional<QString> WebEnvironment::engineVersion(const std::optional<QString>& browserFolder) {
  if (browserFolder && !QFileInfo(*browserFolder).isDir()) return std::nullopt;
  const QString v = QString::fromLatin1(qWebEngineChromiumVersion());
  if (v.isEmpty()) return std::nullopt;
  return v;
}

WebEnvironment::WebEnvironment(WebEnvironmentOptions options, bool argumentsApplied)
    : options_(std::move(options)), argumentsApplied_(argumentsApplied) {}

std::unique_ptr<WebEnvironment> WebEnvironment::create(const WebEnvironmentOptions& options,
                                                       QString* error) {
  auto fail = [&](const QString& why) -> std::unique_ptr<WebEnvironment> {
    if (error) *error = why;
    return nullptr;
  };
  if (options.userDataFolder.isEmpty()) return fail(QStringLiteral("no user-data folder"));
  if (options.browserExecutableFolder && !QFileInfo(*options.browserExecutableFolder).isDir())
    return fail(QStringLiteral("browser folder not found: ") + *options.browserExecutableFolder);
  if (!QDir().mkpath(options.userDataFolder) || !QFileInfo(options.userDataFolder).isWritable())
    return fail(QStringLiteral("user-data folder not usable: ") + options.userDataFolder);

  bool applied = false;
  if (!gEngineStarted) {
    QByteArray flags = options.browserArguments.toUtf8();
    const QByteArray inherited = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!inherited.isEmpty()) flags = inherited + ' ' + flags;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    gEngineStarted = true;
    applied = true;
  }

  std::unique_ptr<WebEnvironment> env(new WebEnvironment(options, applied));
  const QString storageName = QFileInfo(QDir::cleanPath(options.userDataFolder)).fileName();
  env->profile_ = new QWebEngineProfile(storageName);
  env->profile_->setPersistentStoragePath(options.userDataFolder);
  env->profile_->setCachePath(QDir(options.userDataFolder).filePath(QStringLiteral("Cache")));
  env->profile_->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  if (const auto size = diskCacheSize(options.browserArguments))
    env->profile_->setHttpCacheMaximumSize(static_cast<int>(*size));
  env->cookies_ = new WebCookieStore(env->profile_->cookieStore(), env.get());
  return env;
}

WebEnvironment::~WebEnvironment() { close(); }

void WebEnvironment::attach(WebView* view) { views_.emplace_back(view); }

void WebEnvironment::setRequestFilter(std::function<bool(const WebRequest&)> filter) {
  if (!profile_) return;
  auto* previous = interceptor_;
  interceptor_ = new RequestInterceptor(std::move(filter), this);
  profile_->setUrlRequestInterceptor(interceptor_);
  delete previous;
}

void WebEnvironment::close() {
  if (!profile_) return;
  // The engine refuses to release a profile while one of its pages lives.
  for (auto& v : views_)
    if (v) v->releasePage();
  views_.clear();
  delete cookies_;
  cookies_ = nullptr;
  delete profile_;
  profile_ = nullptr;
  delete interceptor_;  // the profile held it without owning it
  interceptor_ = nullptr;
}

// ---- WebView ----

class WebView::Page : public QWebEnginePage {
 public:
  Page(QWebEngineProfile* profile, WebView* owner)
      : QWebEnginePage(profile, owner), owner_(owner) {}

  bool inScriptDialog() const { return !dialogLoops_.empty(); }
  // The owner lets go while a script dialog waits: each waiting dialog is declined, and the
  // page deletes itself once the engine's calls into it have returned.
  void abandon() {
    owner_ = nullptr;
    setParent(nullptr);
    for (QEventLoop* loop : dialogLoops_) loop->quit();
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (!owner_) return false;
    return owner_->decideNavigation({url, isMainFrame, toNavigationType(type)});
  }
  // No page ever gets a second window: the request goes to newWindowRequested, where the
  // owner decides what to do with its address.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

  // The engine's own file dialog would browse, rename and delete files and hand any of them
  // to the page.
  QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override {
    if (owner_) emit owner_->fileChoiceRefused(url());
    return {};
  }

  void javaScriptAlert(const QUrl& origin, const QString& message) override {
    runDialog({ScriptDialogRequest::Kind::Alert, origin, message, {}});
  }
  bool javaScriptConfirm(const QUrl& origin, const QString& message) override {
    // The engine asks its before-leaving question through here, in English.
    static const QString leaving = QCoreApplication::translate(
        "QWebEnginePage",
        "Are you sure you want to leave this page? Changes that you made may not be saved.");
    if (message == leaving)
      return runDialog({ScriptDialogRequest::Kind::LeavePage, origin, {}, {}}).accepted;
    return runDialog({ScriptDialogRequest::Kind::Confirm, origin, message, {}}).accepted;
  }
  bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultValue,
                        QString* result) override {
    const ScriptDialogAnswer answer =
        runDialog({ScriptDialogRequest::Kind::Prompt, origin, message, defaultValue});
    if (answer.accepted && result) *result = answer.text;
    return answer.accepted;
  }

 private:
  struct DialogWait {
    bool done = false;
    ScriptDialogAnswer answer;
    QEventLoop* loop = nullptr;
  };

  // The engine's dialog calls are synchronous: the page's script waits for the answer, so
  // this waits in a local event loop while the handler's dialog is shown in the window.
  ScriptDialogAnswer runDialog(const ScriptDialogRequest& request) {
    if (!owner_ || !owner_->scriptDialogs_) return {};
    auto wait = std::make_shared<DialogWait>();
    owner_->scriptDialogs_(request, [wait](const ScriptDialogAnswer& answer) {
      if (wait->done) return;
      wait->done = true;
      wait->answer = answer;
      if (wait->loop) wait->loop->quit();
    });
    if (!wait->done && owner_) {
      QEventLoop loop;
      wait->loop = &loop;
      dialogLoops_.push_back(&loop);
      loop.exec();
      std::erase(dialogLoops_, &loop);
      wait->loop = nullptr;
    }
    if (!owner_) {
      if (dialogLoops_.empty()) deleteLater();
      return {};
    }
    return wait->done ? wait->answer : ScriptDialogAnswer{};
  }

  WebView* owner_;
  std::vector<QEventLoop*> dialogLoops_;
};

WebView::WebView(WebEnvironment& environment, const WebViewSettings& settings, QWidget* parent)
    : environment_(&environment), zoomPercent_(settings.textZoomPercent) {
  if (!environment.profile()) {
    view_ = new QWidget(parent);  // a closed environment shows nothing
    return;
  }
  environment.attach(this);

  page_ = new Page(environment.profile(), this);
  QWebEngineSettings* s = page_->settings();
  s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  // A scheme the engine cannot load itself (mailto:, ms-settings:, ...) would go to the
  // desktop's launcher: never without a decider (see setNavigationDecider).
  s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);

  auto* view = new QWebEngineView(parent);
  view->setPage(page_);
  view_ = view;
  applySettings(settings);

  connect(page_, &QWebEnginePage::loadProgress, this, &WebView::loadProgress);
  connect(page_, &QWebEnginePage::urlChanged, this, &WebView::historyChanged);
  connect(page_->action(QWebEnginePage::Back), &QAction::changed, this, &WebView::historyChanged);
  connect(
      page_, &QWebEnginePage::newWindowRequested, this,
      [this](QWebEngineNewWindowRequest& request) { requestNewWindow(request.requestedUrl()); });
  connect(page_, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    const QUrl url = info.url();
    switch (info.status()) {
      case QWebEngineLoadingInfo::LoadStartedStatus:
        if (!refusedMainFrame_.isEmpty() && url == refusedMainFrame_) return;
        emit loadStarted();
        return;
      case QWebEngineLoadingInfo::LoadStoppedStatus:
        // A navigation we refused is reported as a stopped load; the page it would have
        // replaced is still there, so there is nothing to report.
        if (!refusedMainFrame_.isEmpty() && url == refusedMainFrame_) {
          refusedMainFrame_.clear();
          return;
        }
        emit loadStopped(url);
        emit historyChanged();
        return;
      case QWebEngineLoadingInfo::LoadSucceededStatus:
        emit loadStopped(url);
        emit historyChanged();
        return;
      case QWebEngineLoadingInfo::LoadFailedStatus:
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
          emit httpError({url, true, info.errorCode() > 0 ? info.errorCode() : 200});
        } else {
          emit loadError(
              {url, true, info.errorCode(), info.errorString(), errorTypeName(info.errorDomain())});
        }
        emit loadStopped(url);
        emit historyChanged();
        return;
    }
  });
}

void WebView::applySettings(const WebViewSettings& settings) {
  if (!page_) return;
  if (!settings.userAgent.isEmpty()) environment_->profile()->setHttpUserAgent(settings.userAgent);
  QWebEngineSettings* s = page_->settings();
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, settings.scriptsCanOpenWindows);
  s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, settings.mixedContentAllowed);
  const QString scriptName = QStringLiteral("orv-every-frame");
  for (const QWebEngineScript& old : page_->scripts().find(scriptName))
    page_->scripts().remove(old);
  if (!settings.everyFrameScript.isEmpty()) {
    QWebEngineScript script;
    script.setName(scriptName);
    script.setSourceCode(settings.everyFrameScript);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    page_->scripts().insert(script);
  }
  view_->setContextMenuPolicy(settings.contextMenuEnabled ? Qt::DefaultContextMenu
                                                          : Qt::NoContextMenu);
  setTextZoom(settings.textZoomPercent);
}

class WebView::HeaderInterceptor : public QWebEngineUrlRequestInterceptor {
 public:
  HeaderInterceptor(RequestHeaders headers, QObject* parent)
      : QWebEngineUrlRequestInterceptor(parent), headers_(std::move(headers)) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    for (const auto& [name, value] : headers_(info.requestUrl())) info.setHttpHeader(name, value);
  }

 private:
  RequestHeaders headers_;
};

void WebView::setRequestHeaders(RequestHeaders headers) {
  HeaderInterceptor* old = headerInterceptor_;
  headerInterceptor_ = headers ? new HeaderInterceptor(std::move(headers), this) : nullptr;
  if (page_) page_->setUrlRequestInterceptor(headerInterceptor_);
  delete old;  // the page no longer holds it
}

WebView::~WebView() {
  releasePage();
  delete view_.data();
}

QWidget* WebView::widget() const { return view_; }

bool WebView::hasPage() const { return page_ != nullptr; }

void WebView::releasePage() {
  if (!page_) return;
  Page* page = page_;
  page_ = nullptr;
  // The view must not outlive its page by showing it: drop the view's hold first.
  if (auto* view = qobject_cast<QWebEngineView*>(view_.data())) {
    view->hide();
    delete view;
    view_ = new QWidget();
  }
  // The engine is inside one of the page's calls, below on this stack: it must return first.
  if (page->inScriptDialog())
    page->abandon();
  else
    delete page;
}

void WebView::setNavigationDecider(NavigationDecider decider) {
  decider_ = std::move(decider);
  // With a decider, such addresses are put to it like any other (and refused there, with
  // the screen's notice); without one the engine drops them silently.
  if (page_)
    page_->settings()->setUnknownUrlSchemePolicy(
        decider_ ? QWebEngineSettings::AllowAllUnknownUrlSchemes
                 : QWebEngineSettings::DisallowUnknownUrlSchemes);
}

bool WebView::decideNavigation(const NavigationRequest& request) {
  bool go = !decider_ || decider_(request);
  // The engine keeps a request's headers across its redirects, though it asks the
  // interceptor again: a redirected page would carry its first address's headers, also to
  // another host. So the page is asked for afresh at its new address (up to the engine's own
  // limit of redirects in a row).
  constexpr int kRedirectLimit = 20;
  if (go && request.isMainFrame && headerInterceptor_) {
    if (request.type != NavigationType::Redirect) {
      freshRedirects_ = 0;
    } else if (freshRedirects_ < kRedirectLimit) {
      ++freshRedirects_;
      go = false;
      QTimer::singleShot(0, this, [this, url = request.url] { load(url); });
    }
  }
  // Once the address is let through (a redirect's fresh load), what the engine reports of
  // it is that load's, also a single stopped status ending a load the refused try began.
  if (request.isMainFrame) {
    if (!go)
      refusedMainFrame_ = request.url;
    else if (request.url == refusedMainFrame_)
      refusedMainFrame_.clear();
  }
  return go;
}

void WebView::requestNewWindow(const QUrl& url) {
  if (newWindow_) newWindow_(url);
}

void WebView::load(const QUrl& url) {
  if (page_) page_->load(url);
}

void WebView::reload() {
  if (page_) page_->triggerAction(QWebEnginePage::Reload);
}

void WebView::goBack() {
  if (page_) page_->triggerAction(QWebEnginePage::Back);
}

bool WebView::canGoBack() const { return page_ && page_->history()->canGoBack(); }

QUrl WebView::url() const { return page_ ? page_->url() : QUrl(); }

QString WebView::title() const { return page_ ? page_->title() : QString(); }

void WebView::setTextZoom(int percent) {
  zoomPercent_ = percent;
  if (page_) page_->setZoomFactor(percent / 100.0);
}

QCoro::Task<QVariant> WebView::runJavaScript(QString code) {
  if (!page_) co_return QVariant();
  auto* result = new ScriptResult();
  QPointer<ScriptResult> guard(result);
  page_->runJavaScript(code, QWebEngineScript::MainWorld, [guard](const QVariant& v) {
    if (guard) emit guard->done(v);
  });
  // A page torn down mid-script never calls back; the time-out keeps the waiter from hanging.
  const auto value = co_await qCoro(result, &ScriptResult::done, std::chrono::seconds(10));
  result->deleteLater();
  co_return value ? *value : QVariant();
}

}  // namespace orv

#include "web_engine.moc"
