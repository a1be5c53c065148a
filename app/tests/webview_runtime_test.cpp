// The shared web-view environment: runtime folder search on real folders, the primary and
// fallback environments, one environment for concurrent callers, disposal; and the cookie
// tracking of the web engine seam on a real Chromium profile.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineProfile>
#include <map>

#include <qcorotask.h>
#include "app/core/platform/web_engine.h"
#include "app/core/services/web_engine_warm_up.h"
#include "app/core/services/webview_runtime_service.h"
#include "tests/support/event_wait.h"
#include "tests/support/loopback_server.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

namespace orv {
namespace {

using test::TempDir;

void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

struct FakeEnv {
  std::map<QString, QString> vars;
  EnvironmentLookup lookup() const {
    return [vars = vars](const QString& n) -> std::optional<QString> {
      auto it = vars.find(n);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }
};

// ---- runtime folder search ----

class RuntimeSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exeDir = dir.file("bin");
    QDir().mkpath(exeDir);
    env.vars["ProgramFiles(x86)"] = dir.file("pf86");
    env.vars["ProgramFiles"] = dir.file("pf");
    env.vars["LOCALAPPDATA"] = dir.file("local");
  }
  std::optional<QString> search(bool onlyFixed = false) {
    return discoverBrowserExecutableFolder(exeDir, env.lookup(), onlyFixed);
  }
  QString app(const QString& root) { return dir.file(root + "/Microsoft/EdgeWebView/Application"); }

  TempDir dir;
  QString exeDir;
  FakeEnv env;
};

TEST_F(RuntimeSearchTest, FixedRuntimeWinsOverInstalledOnesAndNeedsTheExecutable) {
  touch(app("pf86") + "/msedgewebview2.exe");
  QDir().mkpath(exeDir + "/webview2_fixed");
  EXPECT_EQ(search(true), std::nullopt) << "a fixed folder without the executable is ignored";
  EXPECT_EQ(search(), app("pf86"));

  touch(exeDir + "/webview2_fixed/msedgewebview2.exe");
  EXPECT_EQ(search(), QFileInfo(exeDir).canonicalFilePath() + "/webview2_fixed");
}

TEST_F(RuntimeSearchTest, VersionFoldersAreComparedAsTextAndLinksAreSkipped) {
  const QString root = app("pf");
  touch(root + "/99.0.1150.30/msedgewebview2.exe");
  touch(root + "/126.0.2592.56/msedgewebview2.exe");
  QDir().mkpath(dir.file("elsewhere"));
  touch(dir.file("elsewhere/msedgewebview2.exe"));
  ASSERT_TRUE(QFile::link(dir.file("elsewhere"), root + "/zz-linked"));
  EXPECT_EQ(search(), root + "/99.0.1150.30");
}

TEST_F(RuntimeSearchTest, OrvctlPrintsTheFolderTheSearchChoosesOrNone) {
  auto orvctl = [&] {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const auto& [k, v] : env.vars) e.insert(k, v);
    p.setProcessEnvironment(e);
    p.start(ORV_ORVCTL, {"runtime", "--exe-dir", exeDir});
    EXPECT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n').value(0);
  };
  EXPECT_EQ(orvctl(), "none");
  touch(app("pf") + "/126.0.2592.56/msedgewebview2.exe");
  EXPECT_EQ(orvctl(), app("pf") + "/126.0.2592.56");
  touch(exeDir + "/webview2_fixed/msedgewebview2.exe");
  EXPECT_EQ(orvctl(), QFileInfo(exeDir).canonicalFilePath() + "/webview2_fixed");
}

TEST_F(RuntimeSearchTest, CandidateOrderAndLocalAppDataOnlyWhenSet) {
  const QStringList all = runtimeCandidateFolders(env.lookup());
  ASSERT_EQ(all.size(), 5);
  EXPECT_EQ(all[0], app("pf86"));
  EXPECT_EQ(all[1], app("pf"));
  EXPECT_EQ(all[2], app("local"));
  EXPECT_EQ(all[3], dir.file("pf86/Microsoft/EdgeCore"));
  EXPECT_EQ(all[4], dir.file("pf/Microsoft/EdgeCore"));

  touch(app("local") + "/msedgewebview2.exe");
  EXPECT_EQ(search(), app("local"));
  env.vars.erase("LOCALAPPDATA");
  EXPECT_EQ(runtimeCandidateFolders(env.lookup()).size(), 4);
  EXPECT_EQ(search(), std::nullopt);

  env.vars.clear();  // the Windows defaults stand in for missing variables
  EXPECT_EQ(runtimeCandidateFolders(env.lookup()).first(),
            "C:/Program Files (x86)/Microsoft/EdgeWebView/Application");
}

// ---- the service over a scripted engine ----

struct ScriptedEngine {
  std::optional<QString> version = QStringLiteral("102.0.5005.177");
  int failCreates = 0;  // the first n creations fail
  std::vector<WebEnvironmentOptions> created;

  WebRuntimeEngine engine() {
    return {
        [this](const std::optional<QString>&) { return version; },
        [this](const WebEnvironmentOptions& o, QString* error) -> std::unique_ptr<WebEnvironment> {
          created.push_back(o);
          if (failCreates > 0) {
            --failCreates;
            *error = QStringLiteral("scripted failure");
            return nullptr;
          }
          return WebEnvironment::create(o, error);
        }};
  }
};

TEST(WebViewRuntimeServiceTest, PrimaryFailureFallsBackToSafeGpuFolderWithGpuOff) {
  TempDir dir;
  ScriptedEngine engine;
  engine.failCreates = 1;
  WebViewRuntimeService service({dir.paths(), FakeEnv{}.lookup(), engine.engine()});

  WebEnvironment* env = test::runTask(service.ensureInitialized());
  ASSERT_NE(env, nullptr);
  ASSERT_EQ(engine.created.size(), 2u);
  const QString primary = QDir::cleanPath(dir.paths().webViewUserDataDir);
  EXPECT_EQ(engine.created[0].userDataFolder, primary);
  EXPECT_EQ(engine.created[0].browserArguments, QString(kPrimaryBrowserArguments));
  EXPECT_EQ(engine.created[0].browserExecutableFolder, std::nullopt);
  EXPECT_EQ(engine.created[1].userDataFolder, primary + "_SafeGpu");
  EXPECT_EQ(engine.created[1].browserArguments,
            QString(kPrimaryBrowserArguments) + " --disable-gpu");
  EXPECT_EQ(engine.created[1].browserExecutableFolder, std::nullopt) << "Evergreen stays";
  EXPECT_TRUE(QFileInfo(primary + "_SafeGpu").isDir());
  EXPECT_EQ(env->options().userDataFolder, primary + "_SafeGpu");
}

TEST(WebViewRuntimeServiceTest, NoRuntimeGivesNoEnvironmentAndTheNextCallStartsOver) {
  TempDir dir;
  ScriptedEngine engine;
  engine.version = std::nullopt;
  WebViewRuntimeService service({dir.paths(), FakeEnv{}.lookup(), engine.engine()});
  EXPECT_EQ(test::runTask(service.ensureInitialized()), nullptr);
  EXPECT_TRUE(engine.created.empty());

  engine.version = QStringLiteral("126.0.0.0");
  EXPECT_NE(test::runTask(service.ensureInitialized()), nullptr);
  EXPECT_EQ(service.runtimeVersion(), QStringLiteral("126.0.0.0"));
}

TEST(WebViewRuntimeServiceTest, ConcurrentCallersShareOneEnvironmentAndDisposeStartsAfresh) {
  TempDir dir;
  ScriptedEngine engine;
  WebViewRuntimeService service({dir.paths(), FakeEnv{}.lookup(), engine.engine()});
  auto a = service.ensureInitialized();
  auto b = service.ensureInitialized();
  WebEnvironment* first = test::runTask(std::move(a));
  EXPECT_EQ(test::runTask(std::move(b)), first);
  EXPECT_EQ(engine.created.size(), 1u);

  QCoro::waitFor(service.dispose());
  EXPECT_EQ(service.environment(), nullptr);
  EXPECT_NE(test::runTask(service.ensureInitialized()), nullptr);
  EXPECT_EQ(engine.created.size(), 2u);
}

// ---- the real engine ----

TEST(QtWebEngineEnvironmentTest, ArgumentsReachChromiumAndTheVersionIsTheEnginesOwn) {
  TempDir dir;
  qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  WebViewRuntimeService service({dir.paths(), FakeEnv{}.lookup()});
  WebEnvironment* env = test::runTask(service.ensureInitialized());
  ASSERT_NE(env, nullptr);
  EXPECT_TRUE(env->argumentsApplied());
  EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray(kPrimaryBrowserArguments));
  EXPECT_EQ(service.runtimeVersion(), QString::fromLatin1(qWebEngineChromiumVersion()));
  EXPECT_FALSE(env->profile()->isOffTheRecord());
  EXPECT_EQ(env->profile()->persistentStoragePath(), service.sessionDirectory());
  EXPECT_EQ(env->profile()->httpCacheMaximumSize(), 33554432);
}

TEST(QtWebEngineEnvironmentTest, UnusablePrimaryFolderFallsBackToTheSafeGpuFolder) {
  TempDir dir;
  AppPaths paths = dir.paths();
  QDir(paths.webViewUserDataDir).removeRecursively();
  touch(paths.webViewUserDataDir);  // a file where the folder belongs
  ASSERT_TRUE(QFileInfo(paths.webViewUserDataDir).isFile());
  WebViewRuntimeService service({paths, FakeEnv{}.lookup()});
  WebEnvironment* env = test::runTask(service.ensureInitialized());
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(env->profile()->persistentStoragePath().toStdString(),
            (QDir::cleanPath(paths.webViewUserDataDir) + "_SafeGpu").toStdString());
}

TEST(CookieMatchTest, Table) {
  const QDateTime now = QDateTime::fromString("2026-01-01T00:00:00Z", Qt::ISODate);
  auto cookie = [](QString domain, QString path = "/", bool secure = false) {
    WebCookie c;
    c.name = "SID";
    c.value = "v";
    c.domain = domain;
    c.path = path;
    c.secure = secure;
    return c;
  };
  WebCookie expired = cookie(".google.com");
  expired.expires = now.addSecs(-1);
  struct Case {
    WebCookie cookie;
    const char* url;
    bool sent;
  } cases[] = {
      {cookie(".google.com"), "https://accounts.google.com/", true},
      {cookie(".google.com"), "https://google.com/", true},
      {cookie(".google.com"), "https://notgoogle.com/", false},
      {cookie("accounts.google.com"), "https://accounts.google.com/x", true},
      {cookie("accounts.google.com"), "https://sub.accounts.google.com/", false},
      {cookie("docs.google.com", "/forms"), "https://docs.google.com/forms/d/1", true},
      {cookie("docs.google.com", "/forms"), "https://docs.google.com/formsX", false},
      {cookie("docs.google.com", "/forms"), "https://docs.google.com/", false},
      {cookie(".google.com", "/", true), "http://accounts.google.com/", false},
      {cookie(".google.com", "/", true), "https://ACCOUNTS.google.com", true},
      {expired, "https://accounts.google.com/", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cookieMatchesUrl(c.cookie, QUrl(c.url), now), c.sent)
        << c.cookie.domain.toStdString() << c.cookie.path.toStdString() << " " << c.url;
}

TEST(QtWebEngineEnvironmentTest, CookiesSetByAPageAreTrackedAndDeletedOnDispose) {
  TempDir dir;
  test::LoopbackServer server;
  test::ScriptedReply page =
      test::ScriptedReply::text(200, "<html><body>ok</body></html>", "text/html");
  page.headers = {{"Set-Cookie", "SID=abc; Path=/"}, {"Set-Cookie", "other=1; Path=/deep"}};
  server.on("GET", "/set", page);

  WebViewRuntimeService service({dir.paths(), FakeEnv{}.lookup()});
  WebEnvironment* env = test::runTask(service.ensureInitialized());
  ASSERT_NE(env, nullptr);
  QPointer<WebEnvironment> envGuard(env);
  auto view = std::make_unique<WebView>(*env, WebViewSettings{});
  QSignalSpy stopped(view.get(), &WebView::loadStopped);
  view->load(QUrl(QString::fromStdString(server.url("/set"))));
  ASSERT_TRUE(stopped.wait(15000));
  ASSERT_TRUE(test::spinUntil([&] { return env->cookieStore().allCookies().size() == 2; }, 5000));

  const auto root = env->cookieStore().cookiesFor(server.baseUrl().resolved(QUrl("/")));
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(root[0].name, "SID");
  EXPECT_EQ(env->cookieStore().cookiesFor(server.baseUrl().resolved(QUrl("/deep/x"))).size(), 2u);

  QCoro::waitFor(service.dispose());
  EXPECT_TRUE(envGuard.isNull()) << "the environment is gone";
  EXPECT_FALSE(view->hasPage()) << "pages are released before their profile";

  // A new environment on the same folder finds no cookie left on disk.
  WebEnvironment* again = test::runTask(service.ensureInitialized());
  ASSERT_NE(again, nullptr);
  test::spinFor(300);
  EXPECT_TRUE(again->cookieStore().allCookies().empty());
}

// The first exam screen takes the warm page: it loads with its screen's settings, and the
// page it opened on is no step back.
TEST(WebEngineWarmUpTest, HandsItsWarmPageOverOnceWithTheScreensSettingsAndNoHistory) {
  TempDir dir;
  test::LoopbackServer server;
  server.on("GET", "/exam",
            test::ScriptedReply::text(200, "<html><body>soal</body></html>", "text/html"));
  WebViewRuntimeService service({dir.paths(), FakeEnv{}.lookup()});
  WebEngineWarmUp warmUp(service);
  EXPECT_EQ(warmUp.takePage(), nullptr) << "no page before the environment exists";

  QCoro::waitFor(warmUp.start());
  ASSERT_NE(service.environment(), nullptr);
  EXPECT_FALSE(warmUp.warming()) << "the renderer has run a script";
  std::unique_ptr<WebView> page = warmUp.takePage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->environment(), service.environment());
  EXPECT_EQ(warmUp.takePage(), nullptr) << "one screen gets it";

  WebViewSettings settings;
  settings.everyFrameScript = QStringLiteral("window.__orvFrameScript = 'ada';");
  settings.textZoomPercent = 125;
  page->applySettings(settings);
  QSignalSpy stopped(page.get(), &WebView::loadStopped);
  page->load(QUrl(QString::fromStdString(server.url("/exam"))));
  ASSERT_TRUE(stopped.wait(15000));
  EXPECT_FALSE(page->canGoBack());
  EXPECT_EQ(page->textZoom(), 125);
  EXPECT_EQ(
      test::runTask(page->runJavaScript(QStringLiteral("window.__orvFrameScript"))).toString(),
      "ada");

  // Once is enough; the environment is the one every screen gets.
  QCoro::waitFor(warmUp.start());
  EXPECT_EQ(warmUp.takePage(), nullptr);
  EXPECT_EQ(test::runTask(service.ensureInitialized()), service.environment());
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// The end of a sitting on one PC: what one student's page kept is gone for the next.
TEST(QtWebEngineEnvironmentTest, PageStorageOfASittingIsGoneWhenTheNextStarts) {
  TempDir dir;
  test::LoopbackServer server;
  server.on("GET", "/form",
            test::ScriptedReply::text(200, "<html><body>soal</body></html>", "text/html"));
  const QUrl form(QString::fromStdString(server.url("/form")));
  auto storedDraft = [&](WebViewRuntimeService& service, const QString& write) {
    WebEnvironment* env = test::runTask(service.ensureInitialized());
    EXPECT_NE(env, nullptr);
    if (!env) return QString();
    auto view = std::make_unique<WebView>(*env, WebViewSettings{});
    QSignalSpy stopped(view.get(), &WebView::loadStopped);
    view->load(form);
    EXPECT_TRUE(stopped.wait(15000));
    const QString read =
        test::runTask(view->runJavaScript("String(localStorage.getItem('talvexor_draft:/form'))"))
            .toString();
    if (!write.isEmpty())
      test::runTask(
          view->runJavaScript(QStringLiteral("localStorage.setItem('talvexor_draft:/form', '%1');"
                                             "document.cookie = 'SID=abc; max-age=3600'; 1")
                                  .arg(write)));
    return read;
  };

  auto first = std::make_unique<WebViewRuntimeService>(
      WebViewRuntimeService::Options{dir.paths(), FakeEnv{}.lookup()});
  EXPECT_EQ(storedDraft(*first, QStringLiteral("jawaban A")), "null");
  // Within the sitting the draft is there (a reload, the exam opened again).
  EXPECT_EQ(storedDraft(*first, {}), "jawaban A");
  first.reset();  // the program's normal end
  EXPECT_FALSE(QDir(dir.paths().webViewUserDataDir + "/Local Storage").exists());

  WebViewRuntimeService second({dir.paths(), FakeEnv{}.lookup()});
  EXPECT_EQ(storedDraft(second, {}), "null");
}

TEST(PageStorageRemovalTest, OnlyAMarkedFolderIsEmptiedAtStartAndOnlyItsPageStorage) {
  TempDir dir;
  const QString profile = dir.paths().webViewUserDataDir;
  auto make = [&](const QString& name) {
    QDir().mkpath(profile + '/' + name);
    QFile f(profile + '/' + name + "/data");
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
  };
  for (const char* name : {"Local Storage", "IndexedDB", "Session Storage", "Service Worker"})
    ASSERT_TRUE(make(QString::fromLatin1(name)));
  ASSERT_TRUE(make(QStringLiteral("Network")));

  // A sitting cut short (a crash) left no marker: its drafts stay for the restart.
  finishPageStorageRemoval(profile);
  EXPECT_TRUE(QDir(profile + "/Local Storage").exists());

  removePageStorage(profile, /*finishAtNextStart=*/true);
  for (const char* name : {"Local Storage", "IndexedDB", "Session Storage", "Service Worker"})
    EXPECT_FALSE(QDir(profile + '/' + QString::fromLatin1(name)).exists()) << name;
  EXPECT_TRUE(QFile::exists(profile + "/Network/data")) << "cookies live beside it";

  // The engine wrote once more after its profile was gone; the next start finishes.
  ASSERT_TRUE(make(QStringLiteral("Local Storage")));
  finishPageStorageRemoval(profile);
  EXPECT_FALSE(QDir(profile + "/Local Storage").exists());
  ASSERT_TRUE(make(QStringLiteral("Local Storage")));
  finishPageStorageRemoval(profile);
  EXPECT_TRUE(QDir(profile + "/Local Storage").exists()) << "the marker goes with the removal";
}

}  // namespace
}  // namespace orv
