// The Google account service on a real Chromium profile: sign-in cookies tracked from the
// store, the address read from real pages (Google host names mapped to a loopback server),
// sign-out clearing every cookie.
#include "app/core/services/google_auth_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include "app/core/app_config.h"
#include "app/core/platform/web_engine.h"
#include "app/core/services/activity_logger.h"
#include "app/core/services/webview_runtime_service.h"
#include "tests/support/event_wait.h"
#include "tests/support/fake_clock.h"
#include "tests/support/loopback_server.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

namespace orv {
namespace {

using test::ScriptedReply;

class GoogleAuthTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new test::LoopbackServer;
    // Every host name reaches the loopback server; must be set before the engine starts.
    const QByteArray rule =
        "--host-resolver-rules=\"MAP * 127.0.0.1:" + QByteArray::number(server_->port()) + "\"";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", rule);
  }
  static void TearDownTestSuite() { delete server_; }

  GoogleAuthTest()
      : paths(dir.paths()),
        activity(config, clock, paths),
        runtime({paths}),
        google(runtime, activity, clock) {}

  // The environment with a page in it: the engine's cookie store works once one exists.
  void SetUp() override {
    ASSERT_NE(test::runTask(runtime.ensureInitialized()), nullptr);
    blank = pageAt("127.0.0.1", "<p>kosong</p>");
  }
  WebCookieStore& cookies() { return runtime.environment()->cookieStore(); }
  GoogleAccountStatus refresh(WebView* page = nullptr) {
    return test::runTask(google.refreshAuthState(page));
  }
  void setCookie(const char* name, const char* value, const char* domain) {
    cookies().setCookie({name, value, domain, "/", true, false, std::nullopt},
                        QUrl(QString("https://") + QString(domain).remove(0, domain[0] == '.')));
    ASSERT_TRUE(test::spinUntil([&] {
      for (const WebCookie& c : cookies().allCookies())
        if (c.name == name && c.domain.endsWith(QString(domain).remove(0, domain[0] == '.')))
          return true;
      return false;
    })) << name
        << " " << domain << " " << cookies().allCookies().size();
  }
  // Loads `html` at http://HOST/page in a view of the shared environment.
  std::unique_ptr<WebView> pageAt(const QString& host, const std::string& html) {
    static int n = 0;
    const std::string path = "/page" + std::to_string(++n);
    server_->on("GET", path, ScriptedReply::text(200, html, "text/html"));
    auto view = std::make_unique<WebView>(*runtime.environment(), WebViewSettings{});
    bool loaded = false;
    QObject::connect(view.get(), &WebView::loadStopped, [&] { loaded = true; });
    view->load(QUrl("http://" + host + QString::fromStdString(path)));
    EXPECT_TRUE(test::spinUntil([&] { return loaded; }, 15000));
    return view;
  }

  static test::LoopbackServer* server_;
  std::unique_ptr<WebView> blank;
  test::TempDir dir;
  AppConfig config;
  AppPaths paths;
  test::FakeClock clock;
  ActivityLogger activity;
  WebViewRuntimeService runtime;
  GoogleAuthService google;
};
test::LoopbackServer* GoogleAuthTest::server_ = nullptr;

TEST_F(GoogleAuthTest, SignInCookiesCountOnlyWithAValueOnTheAccountsOrDocsSite) {
  QSignalSpy published(&google, &GoogleAccount::statusChanged);
  setCookie("SID", "", ".google.com");
  setCookie("SID", "x", ".example.com");
  EXPECT_FALSE(refresh().signedIn);
  EXPECT_EQ(published.count(), 1);

  setCookie("__Secure-3PSID", "v", "docs.google.com");
  const GoogleAccountStatus s = refresh();
  EXPECT_TRUE(s.signedIn);
  EXPECT_FALSE(s.email.has_value());
  EXPECT_EQ(s.updatedAt, clock.nowLocal());
}

TEST_F(GoogleAuthTest, TheAddressComesFromThePageAndOutlivesRefreshesWithoutOne) {
  setCookie("SID", "v", ".google.com");
  struct {
    const char* host;
    std::string html;
    std::optional<QString> email;
  } cases[] = {
      {"127.0.0.1", R"(<div data-identifier=" Siswa.Satu@Gmail.COM "></div>)",
       "siswa.satu@gmail.com"},
      {"myaccount.google.com",
       R"(<a aria-label="Bantuan: support@google.com"></a><a aria-label="Akun: budi.s@sekolah.sch.id"></a>)",
       "budi.s@sekolah.sch.id"},
      {"accounts.google.com", R"(<header>Masuk sebagai ani@gmail.com</header>)", "ani@gmail.com"},
      {"127.0.0.1", R"(<a aria-label="Akun: lain@gmail.com"></a>)", std::nullopt},
      {"127.0.0.1", R"(<div data-email="budi@localhost"></div>)", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    auto view = pageAt(c.host, c.html);
    auto reading = [](WebView* v) -> QCoro::Task<std::optional<QString>> {
      const QVariant r = co_await v->runJavaScript(googleEmailScript());
      co_return acceptGoogleEmail(r);
    };
    EXPECT_EQ(test::runTask(reading(view.get())), c.email);
  }

  // A script answer that is not text gives no address.
  EXPECT_EQ(acceptGoogleEmail(QVariant(42)), std::nullopt);
  EXPECT_EQ(acceptGoogleEmail(QVariant()), std::nullopt);

  auto view = pageAt("docs.google.com", R"(<span data-email="guru@sekolah.sch.id"></span>)");
  EXPECT_EQ(refresh(view.get()).email, "guru@sekolah.sch.id");
  EXPECT_EQ(google.status().email, "guru@sekolah.sch.id") << "answering does not empty the status";
  EXPECT_EQ(refresh().email, "guru@sekolah.sch.id") << "kept without a page";
  auto empty = pageAt("docs.google.com", "<p>tanpa alamat</p>");
  EXPECT_EQ(refresh(empty.get()).email, "guru@sekolah.sch.id") << "an empty answer keeps it";
}

TEST_F(GoogleAuthTest, SignOutDeletesEveryCookieAndForgetsTheAddress) {
  setCookie("SID", "v", ".google.com");
  setCookie("exam", "1", "ujian.orvanel.sch.id");
  auto view = pageAt("accounts.google.com", R"(<div data-email="a@b.id"></div>
      <script>localStorage.setItem('draft','x')</script>)");
  EXPECT_EQ(refresh(view.get()).email, "a@b.id");

  // Success only as the engine's own store reports it: the list follows its announcements.
  EXPECT_TRUE(test::runTask(google.logoutAndClearSession(view.get())));
  EXPECT_TRUE(cookies().allCookies().empty());
  EXPECT_TRUE(QFileInfo::exists(runtime.siteStorageWipeMarker()))
      << "every site's storage goes at the next start";
  EXPECT_FALSE(google.status().signedIn);
  EXPECT_FALSE(google.status().email);
  EXPECT_EQ(test::runTask(view->runJavaScript("localStorage.length")).toInt(), 0);
  ASSERT_FALSE(activity.entries().empty());
  EXPECT_EQ(activity.entries().back().category, "GOOGLE_LOGOUT");
  EXPECT_EQ(activity.entries().back().message, "Sesi & cookie Google dibersihkan");
  EXPECT_FALSE(refresh().email) << "the next sign-in starts without the old address";
}

// What a sign-out asked for: the profile's site storage is gone before the next environment
// opens it, cookies and everything else of the profile stay.
TEST(SiteStorageWipe, TheNextStartDeletesEverySitesStorage) {
  test::TempDir dir;
  AppPaths paths = dir.paths();
  const QString session = WebViewRuntimeService({paths}).sessionDirectory();
  for (const char* store : {"Local Storage/leveldb", "IndexedDB/https_docs.google.com_0",
                            "Service Worker/Database", "Session Storage"}) {
    ASSERT_TRUE(QDir().mkpath(session + "/" + store));
    ASSERT_TRUE(test::writeFile(session + "/" + store + "/000001.log", "site data"));
  }
  ASSERT_TRUE(test::writeFile(session + "/Preferences", "{}"));
  {
    WebViewRuntimeService before({paths});
    before.requestSiteStorageWipe();
  }
  WebViewRuntimeService next({paths});
  ASSERT_NE(test::runTask(next.ensureInitialized()), nullptr);
  for (const char* store : {"Local Storage", "IndexedDB", "Service Worker", "Session Storage"})
    EXPECT_FALSE(QFileInfo::exists(session + "/" + store)) << store;
  EXPECT_TRUE(QFileInfo::exists(session + "/Preferences"));
  EXPECT_FALSE(QFileInfo::exists(next.siteStorageWipeMarker()));
}

TEST(GoogleAuthWithoutRuntime, StatusStaysAndSignOutStillPublishesAndLogs) {
  test::TempDir dir;
  AppConfig config;
  test::FakeClock clock;
  AppPaths paths = dir.paths();
  ActivityLogger activity(config, clock, paths);
  WebRuntimeEngine none{[](const std::optional<QString>&) { return std::nullopt; },
                        WebRuntimeEngine::qtWebEngine().createEnvironment};
  WebViewRuntimeService runtime({paths, [](const QString&) { return std::nullopt; }, none});
  GoogleAuthService google(runtime, activity, clock);
  QSignalSpy published(&google, &GoogleAccount::statusChanged);
  EXPECT_FALSE(test::runTask(google.refreshAuthState()).signedIn);
  EXPECT_EQ(published.count(), 0) << "nothing is published without an environment";
  EXPECT_TRUE(test::runTask(google.logoutAndClearSession()));  // nothing there to delete
  EXPECT_EQ(published.count(), 1);
  EXPECT_EQ(google.status().updatedAt, clock.nowLocal());
  ASSERT_FALSE(activity.entries().empty());
  EXPECT_EQ(activity.entries().back().category, "GOOGLE_LOGOUT");
}

}  // namespace
}  // namespace orv
