// The Google login screen on real Chromium pages: Google's host names are mapped to a loopback
// HTTPS server whose throwaway certificate only this test accepts; the sign-in dialogs of the
// entry screen; the missing-runtime card.
#include "app/views/google/google_login_page.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QTest>
#include <thread>

#include "app/core/app_config.h"
#include "app/core/platform/signature_verifier.h"
#include "app/core/platform/web_engine.h"
#include "app/core/services/activity_logger.h"
#include "app/core/services/error_log.h"
#include "app/core/services/google_auth_service.h"
#include "app/core/services/runtime_installer.h"
#include "app/core/services/webview_runtime_service.h"
#include "app/views/entry/runtime_account_dialogs.h"
#include "app/views/exam/install_card.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/notice.h"
#include "app/views/ui/overlay_stack.h"
#include "app/views/ui/status_mark.h"
#include "tests/support/event_wait.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

// Last: its system headers must not see ours.
#include <httplib.h>

namespace orv {
namespace {

// A loopback HTTPS server playing Google's sign-in pages.
class FakeGoogle {
 public:
  explicit FakeGoogle(const QString& dir) {
    const QString cert = dir + "/tls.pem", key = dir + "/tls.key";
    QProcess::execute("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                                  "-out", cert, "-days", "2", "-subj", "/CN=accounts.google.com"});
    server_ =
        std::make_unique<httplib::SSLServer>(cert.toStdString().c_str(), key.toStdString().c_str());
    server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(req.get_header_value("Host") + req.path + "?" +
                            (req.has_param("hl") ? "hl=" + req.get_param_value("hl") : ""));
      }
      if (req.path == "/ServiceLogin") {
        res.set_header("Set-Cookie", "SID=signed-in; Domain=.google.com; Path=/; Secure");
        res.set_content(R"(<html><body><div data-email="Murid.Satu@Gmail.com"></div>
          <a id="search" href="https://www.google.com/search?q=jawaban">cari</a>
          <a id="school" href="https://cbt.orvanel.sch.id/">sekolah</a></body></html>)",
                        "text/html");
      } else {
        res.set_content("<html><body>ok</body></html>", "text/html");
      }
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
  }
  ~FakeGoogle() {
    server_->stop();
    thread_.join();
  }
  int port() const { return port_; }
  std::vector<std::string> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  size_t count(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& r : requests())
      if (r.rfind(prefix, 0) == 0) ++n;
    return n;
  }

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

struct LoggedError {
  QString message, type;
};
class RecordingErrorLog final : public ErrorLog {
 public:
  QCoro::Task<> logError(QString message, QString type, std::optional<QString>,
                         std::optional<nlohmann::ordered_json>) override {
    entries.push_back({message, type.toUpper()});
    co_return;
  }
  std::vector<LoggedError> entries;
};

class RefusingVerifier final : public SignatureVerifier {
 public:
  QCoro::Task<SignatureCheck> verify(QString) override { co_return SignatureCheck{}; }
};

TEST(GoogleLoginRule, StartsAtTheSignInPage) {
  EXPECT_EQ(googleLoginStartUrl().toString(QUrl::FullyEncoded),
            "https://accounts.google.com/ServiceLogin?hl=id&continue=https%3A%2F%2F"
            "myaccount.google.com%2F");
}

class GoogleLoginPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    certDir_ = new test::TempDir;
    google_ = new FakeGoogle(certDir_->path());
    // Test-only: every host reaches the fake, whose self-made certificate is accepted.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--ignore-certificate-errors --host-resolver-rules=\"MAP * 127.0.0.1:" +
                QByteArray::number(google_->port()) + "\"");
  }
  static void TearDownTestSuite() {
    delete google_;
    delete certDir_;
  }

  GoogleLoginPageTest()
      : config(AppConfig::fromBuildSettings()),
        paths(dir.paths()),
        activity(config, clock, paths),
        runtime({paths}),
        installer(runtime, verifier, {paths, {}}),
        account(runtime, activity, clock) {
    window.resize(1000, 760);
    window.setHome(home = new QWidget);
    window.show();
  }
  GoogleLoginServices services() { return {config, runtime, installer, account, errors}; }

  static test::TempDir* certDir_;
  static FakeGoogle* google_;
  test::TempDir dir;
  AppConfig config;
  AppPaths paths;
  test::FakeClock clock;
  ActivityLogger activity;
  WebViewRuntimeService runtime;
  RefusingVerifier verifier;
  RuntimeInstaller installer;
  GoogleAuthService account;
  RecordingErrorLog errors;
  ui::OverlayStack window;
  QWidget* home = nullptr;
};
test::TempDir* GoogleLoginPageTest::certDir_ = nullptr;
FakeGoogle* GoogleLoginPageTest::google_ = nullptr;

TEST_F(GoogleLoginPageTest, SignInIsDetectedOffSearchesAreRefusedAndResetStartsOver) {
  std::optional<bool> signedIn;
  auto opening = [](QWidget* home, GoogleLoginServices s,
                    std::optional<bool>* out) -> QCoro::Task<> {
    *out = co_await GoogleLoginPage::open(home, s, {});
  }(home, services(), &signedIn);
  GoogleLoginPage* page = nullptr;
  ASSERT_TRUE(test::spinUntil(
      [&] { return (page = qobject_cast<GoogleLoginPage*>(window.topContent())) != nullptr; }));
  ASSERT_TRUE(test::spinUntil([&] { return account.status().email.has_value(); }, 20000))
      << "requests: " << google_->requests().size();
  EXPECT_EQ(google_->count("accounts.google.com/ServiceLogin?hl=id"), 1u);
  const QString email = account.status().email.value_or("-");
  EXPECT_EQ(email, "murid.satu@gmail.com") << qPrintable(email);
  EXPECT_EQ(page->subtitleLabel()->text(), "Terhubung: murid.satu@gmail.com");
  EXPECT_TRUE(page->signedInBar()->isVisible());
  EXPECT_TRUE(page->finishButton()->isVisible());
  EXPECT_EQ(page->currentHost(), "accounts.google.com");

  // A search link is refused with the red notice; the school's site is allowed.
  test::runTask(page->webView()->runJavaScript("document.getElementById('search').click()"));
  ASSERT_TRUE(test::spinUntil([&] { return window.currentNotice() != nullptr; }));
  EXPECT_EQ(google_->count("www.google.com"), 0u);
  test::runTask(page->webView()->runJavaScript("document.getElementById('school').click()"));
  ASSERT_TRUE(test::spinUntil([&] { return google_->count("cbt.orvanel.sch.id") == 1; }, 10000));

  std::vector<bool> published;
  QObject::connect(&account, &GoogleAccount::statusChanged,
                   [&](const GoogleAccountStatus& st) { published.push_back(st.signedIn); });
  page->resetButton()->click();
  ASSERT_TRUE(test::spinUntil(
      [&] { return google_->count("accounts.google.com/ServiceLogin?hl=id") == 2; }, 10000));
  ASSERT_FALSE(published.empty());
  EXPECT_FALSE(published.front()) << "reset signs out first";
  ASSERT_TRUE(test::spinUntil([&] { return page->currentHost() == "accounts.google.com"; }, 10000));
  // The start page signs in again (its cookie), and the screen follows.
  ASSERT_TRUE(test::spinUntil([&] { return account.status().signedIn; }, 10000));

  page->finishButton()->click();
  ASSERT_TRUE(test::spinUntil([&] { return signedIn.has_value(); }, 10000));
  EXPECT_TRUE(*signedIn);
}

TEST_F(GoogleLoginPageTest, SwitchingAccountsSignsOutBeforeThePageShows) {
  ASSERT_NE(test::runTask(runtime.ensureInitialized()), nullptr);
  WebView blank(*runtime.environment(), {});
  bool loaded = false;
  QObject::connect(&blank, &WebView::loadStopped, [&] { loaded = true; });
  blank.load(QUrl("https://accounts.google.com/blank"));
  ASSERT_TRUE(test::spinUntil([&] { return loaded; }, 15000));
  runtime.environment()->cookieStore().setCookie(
      {"SID", "old", ".google.com", "/", true, false, std::nullopt},
      QUrl("https://accounts.google.com/"));
  ASSERT_TRUE(
      test::spinUntil([&] { return !runtime.environment()->cookieStore().allCookies().empty(); }));
  auto opening = GoogleLoginPage::open(home, services(), {}, /*switchAccount=*/true);
  ASSERT_TRUE(test::spinUntil([&] { return qobject_cast<GoogleLoginPage*>(window.topContent()); }));
  std::vector<QString> categories;
  for (const auto& e : activity.entries()) categories.push_back(e.category);
  EXPECT_NE(std::find(categories.begin(), categories.end(), "GOOGLE_LOGOUT"), categories.end());
  for (const WebCookie& c : runtime.environment()->cookieStore().allCookies())
    EXPECT_NE(c.value, "old") << "the previous account's sign-in is gone";
}

TEST_F(GoogleLoginPageTest, WithoutARuntimeTheCardOffersTheInstallAndShowsItsFailure) {
  WebRuntimeEngine none{[](const std::optional<QString>&) { return std::nullopt; },
                        WebRuntimeEngine::qtWebEngine().createEnvironment};
  WebViewRuntimeService missing({paths, [](const QString&) { return std::nullopt; }, none});
  RuntimeInstaller noInstallers(missing, verifier, {paths, {}});
  GoogleAuthService g(missing, activity, clock);
  bool reported = false;
  GoogleLoginHooks hooks{[&]() -> QCoro::Task<> {
    reported = true;
    co_return;
  }};
  auto* page = new GoogleLoginPage({config, missing, noInstallers, g, errors}, hooks);
  auto pushed = window.push(page);
  ASSERT_TRUE(test::spinUntil([&] { return page->isRuntimeMissing(); }));
  ASSERT_EQ(errors.entries.size(), 1u);
  EXPECT_EQ(errors.entries[0].type, "WEBVIEW2_MISSING");
  EXPECT_EQ(errors.entries[0].message,
            "WebView2 Runtime tidak ditemukan saat membuka Login Google.");
  EXPECT_TRUE(page->installCard()->isVisible());

  page->installCard()->installButton()->click();
  ASSERT_TRUE(test::spinUntil([&] { return !page->isInstalling(); }));
  EXPECT_TRUE(page->installStatus().startsWith(
      "Gagal memasang WebView2 secara otomatis. Silakan jalankan irm "))
      << qPrintable(page->installStatus());
  EXPECT_TRUE(page->installStatus().endsWith("/win | iex atau unduh WebView2 Offline Installer."));
  EXPECT_TRUE(page->installCard()->installButton()->isVisible()) << "offered again";
  page->installCard()->reportButton()->click();
  EXPECT_TRUE(reported);
}

TEST_F(GoogleLoginPageTest, EntryDialogsShowWhatTheServicesKnow) {
  WebRuntimeEngine none{[](const std::optional<QString>&) { return std::nullopt; },
                        WebRuntimeEngine::qtWebEngine().createEnvironment};
  WebViewRuntimeService missing({paths, [](const QString&) { return std::nullopt; }, none});
  RuntimeInstaller noInstallers(missing, verifier, {paths, {}});
  auto* dialog = new entry::WebViewStatusDialog(missing, noInstallers);
  auto shown = window.showDialog(dialog, true);
  EXPECT_EQ(dialog->statusLabel()->text(), "Status: Belum Terdeteksi di Registri / Disk ⚠️");
  EXPECT_EQ(dialog->locationLabel()->text(), "Lokasi: Evergreen Runtime (Otomatis)");
  EXPECT_TRUE(dialog->installButton()->isVisible());
  dialog->installButton()->click();
  ASSERT_TRUE(test::spinUntil([&] { return !dialog->isInstalling(); }));
  EXPECT_EQ(dialog->progressLabel()->text(), "Memulai instalasi WebView2...")
      << "no installer reported anything, so the first text stays";
  EXPECT_TRUE(dialog->installButton()->isVisible());
  dialog->done();

  struct SignedInNoAddress final : GoogleAccount {
    GoogleAccountStatus status() const override { return {true, std::nullopt, {}}; }
    QCoro::Task<GoogleAccountStatus> refreshAuthState(WebView*) override { co_return status(); }
    QCoro::Task<> logoutAndClearSession(WebView*) override { co_return; }
  } signedIn;
  ui::DialogFrame* account = entry::makeGoogleAccountDialog(signedIn);
  auto* line = account->findChild<ui::MarkedLabel*>("statusLine");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), "Status: Terhubung (Sesi Aktif) ✅");
  delete account;
}

}  // namespace
}  // namespace orv
