// The runtime auto-install: real downloads from a loopback server, real signed and unsigned
// programs, the trusted copy and the signature check. Running a Windows installer cannot
// happen here, so the runner stands in for it (and plays an installer that leaves a runtime).
#include <gtest/gtest.h>

#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "app/core/app_config.h"
#include "app/core/platform/osslsigncode_verifier.h"
#include "app/core/platform/trusted_staging.h"
#include "app/core/services/error_log.h"
#include "app/core/services/runtime_installer.h"
#include "app/core/services/webview_runtime_service.h"
#include "tests/support/code_signing_lab.h"
#include "tests/support/loopback_server.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::ScriptedReply;

const char* kSchool = "/MicrosoftEdgeWebview2Setup.exe";
const char* kMicrosoft = "/ms/bootstrapper";
const char* kOffline = "/MicrosoftEdgeWebView2RuntimeInstallerX64.exe";

class RecordingErrorLog final : public ErrorLog {
 public:
  QCoro::Task<> logError(QString message, QString type, std::optional<QString>,
                         std::optional<nlohmann::ordered_json> extra) override {
    logged.push_back({std::move(message), std::move(type), extra.value_or(nullptr)});
    co_return;
  }
  struct Entry {
    QString message, type;
    nlohmann::ordered_json extra;
  };
  std::vector<Entry> logged;
};

class Installers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    labDir_ = new test::TempDir;
    lab_ = new test::CodeSigningLab(labDir_->path());
    const QString program = lab_->buildProgram("setup.exe", 600'000, {}, "Microsoft Edge Update");
    // Microsoft programs that are not a runtime installer: another product, and none named.
    const QString teams = lab_->buildProgram("teams.exe", 600'000, {}, "Microsoft Teams");
    const QString unnamed = lab_->buildProgram("unnamed.exe", 600'000);
    const QString ms =
        lab_->issueCertificate("ms", "/O=Microsoft Corporation/CN=Microsoft Corporation");
    const QString other = lab_->issueCertificate("other", "/O=Contoso Ltd/CN=Contoso Ltd");
    lab_->sign(program, ms, labDir_->file("microsoft.exe"));
    lab_->sign(program, other, labDir_->file("contoso.exe"));
    lab_->sign(teams, ms, labDir_->file("microsoft_teams.exe"));
    lab_->sign(unnamed, ms, labDir_->file("microsoft_unnamed.exe"));
  }
  static void TearDownTestSuite() {
    delete lab_;
    delete labDir_;
  }

  void SetUp() override {
    ASSERT_TRUE(lab_->ok()) << qPrintable(lab_->error());
    paths = dir.paths();
    AppConfig config;
    config.serverBaseUrl = server.baseUrl();
    config.webView2BootstrapperUrl = QUrl(QString::fromStdString(server.url(kMicrosoft)));
    config.webView2ProductNames = AppConfig::fromBuildSettings().webView2ProductNames;
    verifier = std::make_unique<OsslsigncodeVerifier>(
        lab_->rootsFile(), AppConfig::fromBuildSettings().osslsigncodeProgram);
    // As on a Windows PC without WebView2: a version only for a runtime folder that exists.
    WebRuntimeEngine engine = WebRuntimeEngine::qtWebEngine();
    engine.version = [](const std::optional<QString>& folder) -> std::optional<QString> {
      if (folder && QFileInfo(*folder).isDir()) return QStringLiteral("126.0.2592.61");
      return std::nullopt;
    };
    runtime = std::make_unique<WebViewRuntimeService>(
        WebViewRuntimeService::Options{paths, [](const QString&) { return std::nullopt; }, engine});
    options = {paths, runtimeInstallerSources(config), 2000ms, 400ms,
               [this](QString program, QStringList arguments) {
                 return run(std::move(program), std::move(arguments));
               }};
    options.errors = &errors;
    options.pushReports = [this] { ++pushes; };
    // Not root, the test's own folders count as trusted (the product trusts root's only).
    if (::geteuid() != 0)
      options.stage = [](const AppPaths& p, const QString& s) {
        return stageTrustedCopy(p, s, ::geteuid());
      };
    makeInstaller();
  }
  void makeInstaller() {
    installer = std::make_unique<RuntimeInstaller>(*runtime, *verifier, options);
  }

  // The stand-in for the installer; with `leavesRuntime` it creates the fixed runtime folder.
  QCoro::Task<std::optional<QString>> run(QString program, QStringList arguments) {
    runs.push_back(program + ' ' + arguments.join(' '));
    stagedWhileRunning = QFileInfo::exists(program);
    if (runThrows) throw std::runtime_error("installer runner broke");
    if (leavesRuntime) {
      const QString fixed = QDir(paths.executableDir).filePath("webview2_fixed");
      QDir().mkpath(fixed);
      QFile(fixed + "/msedgewebview2.exe").open(QIODevice::WriteOnly);
    }
    co_return std::nullopt;
  }

  void serve(const char* path, const QString& file) {
    server.on("GET", path,
              ScriptedReply::text(200, test::readFile(labDir_->file(file)).toStdString(),
                                  "application/octet-stream"));
  }

  bool install() {
    statuses.clear();
    return test::runTask(
        installer->installRuntimeAutomatically([this](const QString& s) { statuses << s; }));
  }
  // The status lines without the download progress ones.
  QStringList milestones() const {
    QStringList out;
    for (const QString& s : statuses)
      if (!s.contains("%")) out << s;
    return out;
  }

  static test::TempDir* labDir_;
  static test::CodeSigningLab* lab_;
  test::TempDir dir;
  AppPaths paths;
  LoopbackServer server;
  std::unique_ptr<SignatureVerifier> verifier;
  std::unique_ptr<WebViewRuntimeService> runtime;
  std::unique_ptr<RuntimeInstaller> installer;
  RuntimeInstaller::Options options;
  RecordingErrorLog errors;
  int pushes = 0;
  QStringList statuses;
  std::vector<QString> runs;
  bool leavesRuntime = false;
  bool runThrows = false;
  bool stagedWhileRunning = false;
};
test::TempDir* Installers::labDir_ = nullptr;
test::CodeSigningLab* Installers::lab_ = nullptr;

TEST_F(Installers, FailuresAndRefusalsMoveOnToTheNextInstaller) {
  ScriptedReply stalled = ScriptedReply::text(200, "late", "application/octet-stream");
  stalled.delay = 1500ms;  // longer than the receive time-out
  server.on("GET", kSchool, stalled);
  serve(kMicrosoft, "contoso.exe");
  serve(kOffline, "microsoft.exe");  // signed, but far below the offline installer's size

  EXPECT_FALSE(install());
  EXPECT_TRUE(runs.empty());
  const QStringList m = milestones();
  ASSERT_EQ(m.size(), 5) << qPrintable(m.join('\n'));
  EXPECT_EQ(m[0], "Mengunduh Bootstrapper WebView2 (Server Sekolah)...");
  EXPECT_EQ(m[1],
            "Percobaan Bootstrapper WebView2 (Server Sekolah) gagal (server tidak menjawab tepat "
            "waktu), mencoba alternatif...");
  EXPECT_EQ(m[2], "Mengunduh Bootstrapper WebView2 (Microsoft)...");
  EXPECT_EQ(m[3],
            "Percobaan Bootstrapper WebView2 (Microsoft) gagal (penanda tangan bukan Microsoft "
            "(Contoso Ltd)), mencoba alternatif...");
  EXPECT_EQ(m[4], "Mengunduh WebView2 Offline Installer (~281 MB)...");
  EXPECT_FALSE(installer->installing());
  // The admin's view: each failure in the error log with its raw detail, sent at once.
  ASSERT_EQ(errors.logged.size(), 2u);
  EXPECT_EQ(errors.logged[0].type, "WEBVIEW2_INSTALL_ERROR");
  EXPECT_EQ(errors.logged[0].message,
            "Gagal memasang WebView2 dari Bootstrapper WebView2 (Server Sekolah): server tidak "
            "menjawab tepat waktu");
  EXPECT_EQ(errors.logged[0].extra["detail"], "receiveTimeout: No data received for 400 ms");
  EXPECT_EQ(errors.logged[0].extra["url"], server.url(kSchool));
  EXPECT_EQ(pushes, 1);
  // Nothing downloaded stays behind, neither in the temporary folder nor in the trusted one.
  EXPECT_TRUE(QDir(paths.tempDir).entryList({"*.exe"}).isEmpty());
  EXPECT_TRUE(QDir(trustedStagingDir(paths)).entryList({"*.exe"}).isEmpty());
}

TEST_F(Installers, DownloadsAreBoundedInSizeAndTime) {
  // The school's copy is far longer than a bootstrapper may be; Microsoft's trickles in, one
  // piece inside every receive time-out, for longer than the download may take.
  server.on("GET", kSchool,
            ScriptedReply::text(200, std::string(3'000'000, 'x'), "application/octet-stream"));
  server.on("GET", kMicrosoft, [](const test::RecordedRequest&) {
    ScriptedReply r = ScriptedReply::text(200, "x", "application/octet-stream");
    r.trickle = {200ms, 10000};
    return r;
  });
  server.on("GET", kOffline, ScriptedReply::text(404, "not here"));
  options.sources[0].maximumSize = 1'000'000;
  options.downloadDeadline = 1500ms;
  makeInstaller();

  EXPECT_FALSE(install());
  EXPECT_TRUE(runs.empty());
  const QStringList m = milestones();
  ASSERT_EQ(m.size(), 6) << qPrintable(m.join('\n'));
  EXPECT_EQ(m[1],
            "Percobaan Bootstrapper WebView2 (Server Sekolah) gagal (jawaban server terlalu "
            "besar), mencoba alternatif...");
  EXPECT_EQ(m[3],
            "Percobaan Bootstrapper WebView2 (Microsoft) gagal (server tidak menjawab tepat "
            "waktu), mencoba alternatif...");
  ASSERT_GE(errors.logged.size(), 2u);
  EXPECT_EQ(errors.logged[1].extra["detail"], "receiveTimeout: Not finished within 1500 ms");
}

TEST_F(Installers, TheInstallingFlagClearsEvenWhenTheRunnerThrows) {
  serve(kSchool, "microsoft.exe");
  runThrows = true;
  EXPECT_FALSE(install());
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_FALSE(installer->installing());
  EXPECT_FALSE(milestones().filter("gagal (kesalahan tak terduga)").isEmpty())
      << qPrintable(milestones().join('\n'));
}

TEST(InstallerRunner, AnInstallerRunningPastItsLimitIsEnded) {
  QElapsedTimer timer;
  timer.start();
  const std::optional<QString> error =
      test::runTask(processInstallerRunner(300ms)("/bin/sleep", {"30"}));
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->startsWith("installer did not finish")) << qPrintable(*error);
  EXPECT_LT(timer.elapsed(), 20000);  // the 30 s sleep was ended, not waited for
  EXPECT_EQ(test::runTask(processInstallerRunner(10s)("/bin/true", {})), std::nullopt);
}

TEST_F(Installers, AnInstallerThatLeavesNoRuntimeIsFollowedByTheNext) {
  server.on("GET", kSchool, ScriptedReply::text(200, "<html>maintenance</html>", "text/html"));
  serve(kMicrosoft, "microsoft.exe");
  server.on("GET", kOffline, ScriptedReply::text(404, "not here"));

  EXPECT_FALSE(install());
  ASSERT_EQ(runs.size(), 1u);
  const QStringList m = milestones();
  ASSERT_EQ(m.size(), 5) << qPrintable(m.join('\n'));
  EXPECT_EQ(m[1], "Mengunduh Bootstrapper WebView2 (Microsoft)...");  // the small page: silent
  EXPECT_EQ(m[2], "Memasang WebView2 Runtime secara silent (mohon tunggu)...");
  EXPECT_EQ(m[3], "Mengunduh WebView2 Offline Installer (~281 MB)...");
  EXPECT_EQ(m[4],
            "Percobaan WebView2 Offline Installer (~281 MB) gagal (server menolak permintaan "
            "(HTTP 404)), mencoba alternatif...");
}

TEST_F(Installers, ASignedInstallerRunsFromTheTrustedCopyAndTheRuntimeIsUsed) {
  serve(kSchool, "microsoft.exe");
  leavesRuntime = true;

  EXPECT_TRUE(install());
  ASSERT_EQ(runs.size(), 1u);
  const QString program = runs[0].section(' ', 0, 0);
  EXPECT_TRUE(program.startsWith(paths.machineDataDir)) << qPrintable(program);
  EXPECT_TRUE(runs[0].endsWith(" /silent /install"));
  EXPECT_TRUE(stagedWhileRunning);
  // Deleted after use: the download and its trusted copy.
  EXPECT_FALSE(QFileInfo::exists(paths.tempFile("MicrosoftEdgeWebview2Setup.exe")));
  EXPECT_FALSE(QFileInfo::exists(program));
  EXPECT_EQ(statuses.last(), "WebView2 Runtime berhasil dipasang & aktif!");
  static const QRegularExpression progress(
      R"(^Mengunduh Bootstrapper WebView2 \(Server Sekolah\): \d+% \(\d+\.\d / \d+\.\d MB\)\.\.\.$)");
  EXPECT_TRUE(statuses.filter(progress).size() > 0) << qPrintable(statuses.join('\n'));
  ASSERT_NE(runtime->environment(), nullptr);
  EXPECT_TRUE(runtime->browserExecutableFolder()->endsWith("webview2_fixed"));
}

TEST_F(Installers, AMicrosoftProgramOfAnotherProductIsRefusedAndDeleted) {
  serve(kSchool, "microsoft_teams.exe");
  serve(kMicrosoft, "microsoft_unnamed.exe");
  server.on("GET", kOffline, ScriptedReply::text(404, "not here"));

  EXPECT_FALSE(install());
  EXPECT_TRUE(runs.empty()) << "nothing ran elevated";
  const QStringList m = milestones();
  ASSERT_EQ(m.size(), 6) << qPrintable(m.join('\n'));
  EXPECT_EQ(m[1],
            "Percobaan Bootstrapper WebView2 (Server Sekolah) gagal (nama produk berkas tidak "
            "cocok dengan WebView2 Runtime), mencoba alternatif...");
  EXPECT_EQ(m[3],
            "Percobaan Bootstrapper WebView2 (Microsoft) gagal (nama produk berkas tidak cocok "
            "dengan WebView2 Runtime), mencoba alternatif...");
  // The admin's view: the name found and the file's SHA-256, under the install failure type.
  ASSERT_GE(errors.logged.size(), 2u);
  const QString teamsSha256 = QString::fromLatin1(
      QCryptographicHash::hash(test::readFile(labDir_->file("microsoft_teams.exe")),
                               QCryptographicHash::Sha256)
          .toHex());
  EXPECT_EQ(errors.logged[0].type, "WEBVIEW2_INSTALL_ERROR");
  EXPECT_EQ(errors.logged[0].extra["sha256"], teamsSha256.toStdString());
  const std::string detail = errors.logged[0].extra["detail"];
  EXPECT_NE(detail.find("product name \"Microsoft Teams\" is not one of"), std::string::npos)
      << detail;
  EXPECT_NE(detail.find(teamsSha256.toStdString()), std::string::npos) << detail;
  const std::string unnamed = errors.logged[1].extra["detail"];
  EXPECT_NE(unnamed.find("product name none (no version resource)"), std::string::npos) << unnamed;
  // Neither the downloads nor their trusted copies stay.
  EXPECT_TRUE(QDir(paths.tempDir).entryList({"*.exe"}).isEmpty());
  EXPECT_TRUE(QDir(trustedStagingDir(paths)).entryList({"*.exe"}).isEmpty());
}

TEST_F(Installers, ASecondCallWhileOneRunsAnswersAtOnce) {
  ScriptedReply slow = ScriptedReply::text(200, "x");
  slow.delay = 300ms;
  server.on("GET", kSchool, slow);
  std::optional<bool> second;
  auto first = installer->installRuntimeAutomatically([&](const QString&) {
    if (!second) second = test::runTask(installer->installRuntimeAutomatically({}));
  });
  EXPECT_FALSE(test::runTask(std::move(first)));
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(*second);
  EXPECT_EQ(server.requestCount(kSchool), 1u);
}

// The dev exam server's installer route, as the demo and the end-to-end runs use it.
TEST_F(Installers, TheDevExamServerServesTheBootstrappers) {
  QDir().mkpath(dir.file("installers"));
  ASSERT_TRUE(QFile::copy(labDir_->file("contoso.exe"),
                          dir.file("installers/MicrosoftEdgeWebview2Setup.exe")));
  ASSERT_TRUE(QFile::copy(labDir_->file("microsoft.exe"),
                          dir.file("installers/MicrosoftEdgeWebview2Setup_ms.exe")));
  QProcess devServer;
  devServer.start(ORV_DEV_EXAM_SERVER, {"--port", "0", "--installers-dir", dir.file("installers")});
  ASSERT_TRUE(devServer.waitForStarted(5000));
  static const QRegularExpression listening("listening on (http://127\\.0\\.0\\.1:\\d+)");
  QUrl base;
  QByteArray out;
  while (!base.isValid() && devServer.waitForReadyRead(5000)) {
    out += devServer.readAllStandardOutput();
    if (auto m = listening.match(QString::fromUtf8(out)); m.hasMatch()) base = QUrl(m.captured(1));
  }
  ASSERT_TRUE(base.isValid()) << out.toStdString();
  AppConfig config;
  config.serverBaseUrl = base;
  config.webView2BootstrapperUrl = base.resolved(QUrl("/microsoft/MicrosoftEdgeWebview2Setup.exe"));
  config.webView2ProductNames = AppConfig::fromBuildSettings().webView2ProductNames;
  RuntimeInstaller::Options devOptions = options;
  devOptions.sources = runtimeInstallerSources(config);
  devOptions.receiveTimeout = 2000ms;
  RuntimeInstaller fromDevServer(*runtime, *verifier, devOptions);
  leavesRuntime = true;
  QStringList seen;
  EXPECT_TRUE(test::runTask(
      fromDevServer.installRuntimeAutomatically([&](const QString& s) { seen << s; })));
  EXPECT_EQ(runs.size(), 1u) << "only Microsoft's bootstrapper runs";
  EXPECT_FALSE(seen.filter("Percobaan Bootstrapper WebView2 (Server Sekolah) gagal").isEmpty());
  devServer.terminate();
  devServer.waitForFinished(3000);
}

TEST(RuntimeInstallProgress, TextInMegabytesWithOneDecimal) {
  EXPECT_EQ(downloadProgressText("X", 1572864, 3145728), "Mengunduh X: 50% (1.5 / 3.0 MB)...");
  EXPECT_EQ(downloadProgressText("X", 999, 1000), "Mengunduh X: 99% (0.0 / 0.0 MB)...");
}

}  // namespace
}  // namespace orv
