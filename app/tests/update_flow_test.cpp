// The update flow in a real window against the dev exam server process: the check, its
// dialogs and notices, the download into the temporary folder, the trusted copy, the real
// signature check of setup programs and scripts signed under a throwaway CA, the hand-off to a
// scripted host, the direct start and the fallback. Time for the flow's own pauses runs on a
// fake clock moved to the next deadline every millisecond.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTest>
#include <QVBoxLayout>

#include "app/core/platform/osslsigncode_verifier.h"
#include "app/core/platform/signature_verifier.h"
#include "app/core/platform/trusted_staging.h"
#include "app/core/services/error_reporter_service.h"
#include "app/core/services/security_channel.h"
#include "app/core/services/unawaited_tasks.h"
#include "app/core/services/update_service.h"
#include "app/tests/helpers/overlay_window.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/overlay_stack.h"
#include "app/views/update/update_dialogs.h"
#include "orv/message_pipe.h"
#include "orv/method_channel.h"
#include "tests/support/code_signing_lab.h"
#include "tests/support/event_wait.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#ifdef ORV_DEV_EXAM_SERVER

namespace orv {
namespace {

using namespace std::chrono_literals;

// Stands for the PowerShell of the system folder; only its path is ever used.
const QString kPowerShell = QStringLiteral("/opt/windows/system32/powershell.exe");

// The host end of the channel: accepts or refuses the installer, answers the rest. As the
// real host does, it writes the override before it tries the launch.
class InstallerHost {
 public:
  InstallerHost(BinaryMessenger& end, QString overrideFile)
      : channel_(end, kSecurityChannel), overrideFile_(std::move(overrideFile)) {
    channel_.setMethodCallHandler([this](const MethodCall& call, std::unique_ptr<MethodResult> r) {
      calls.push_back(call);
      if (call.method == "launchInstallerAndExit") {
        test::writeFile(overrideFile_, "{\"override_until_ms\":1,\"reason\":\"updater\"}\n");
        return r->success(acceptInstaller);
      }
      if (call.method == "enableLockdown") return r->success(true);
      r->success(Value());
    });
  }
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.method);
    return out;
  }
  std::vector<MethodCall> of(const std::string& method) const {
    std::vector<MethodCall> out;
    for (const auto& c : calls)
      if (c.method == method) out.push_back(c);
    return out;
  }
  bool acceptInstaller = false;
  std::vector<MethodCall> calls;

 private:
  MethodChannel channel_;
  QString overrideFile_;
};

// The real check, with a note of every file it was asked about.
class RecordingVerifier final : public SignatureVerifier {
 public:
  explicit RecordingVerifier(QString roots)
      : real_(std::move(roots), AppConfig::fromBuildSettings().osslsigncodeProgram) {}
  QCoro::Task<SignatureCheck> verify(QString path) override {
    checked.push_back(path);
    co_return co_await real_.verify(path);
  }
  QStringList checked;

 private:
  OsslsigncodeVerifier real_;
};

// Signed material for the whole suite: the setup program and fallback scripts, signed by the
// school's certificate or another one under the same throwaway root.
struct SignedFiles {
  test::TempDir dir;
  test::CodeSigningLab lab{dir.path()};
  QString setup, schoolScript, otherScript, unsignedScript, schoolPin;

  SignedFiles() {
    const QString program = lab.buildProgram("setup.exe", 1'300'000);
    const QString school = lab.issueCertificate("school", "/O=SMA Orvanel/CN=SMA Orvanel");
    const QString other = lab.issueCertificate("other", "/O=Contoso Ltd/CN=Contoso Ltd");
    setup = dir.file("signed_setup.exe");
    lab.sign(program, school, setup);
    unsignedScript = dir.file("plain.ps1");
    test::writeFile(unsignedScript, "Write-Output 'installing'\r\n");
    schoolScript = dir.file("school.ps1");
    otherScript = dir.file("other.ps1");
    lab.sign(unsignedScript, school, schoolScript);
    lab.sign(unsignedScript, other, otherScript);
    const auto certs = QSslCertificate::fromPath(school + ".pem");
    if (!certs.isEmpty())
      schoolPin = QString::fromLatin1(certs.first().digest(QCryptographicHash::Sha1).toHex());
  }
};

struct Start {
  QString program;
  QStringList arguments;
};

class UpdateFlowTest : public ::testing::Test {
 protected:
  UpdateFlowTest()
      : paths(dir.paths()),
        host(pipe.hostEnd(), paths.machineFile(kProctorOverrideFile)),
        channel(pipe.moduleEnd(), clock, paths,
                {[this](int code) { endedWith.push_back(code); }, nullptr}),
        signatures(signed_->lab.rootsFile()) {}

  static void SetUpTestSuite() { signed_ = new SignedFiles; }
  static void TearDownTestSuite() { delete signed_; }

  void SetUp() override {
    ASSERT_TRUE(signed_->lab.ok()) << qPrintable(signed_->lab.error());
    ASSERT_EQ(signed_->schoolPin.size(), 40);
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start(ORV_DEV_EXAM_SERVER, {"--port", "0", "--report-dir", dir.file("reports"),
                                       "--slow-ms", "3000", "--setup-pe", signed_->setup});
    ASSERT_TRUE(server.waitForStarted(5000));
    static const QRegularExpression listening("listening on (http://127\\.0\\.0\\.1:\\d+)");
    while (!base.isValid() && server.waitForReadyRead(5000)) {
      serverOut += server.readAllStandardOutput();
      if (auto m = listening.match(QString::fromUtf8(serverOut)); m.hasMatch())
        base = QUrl(m.captured(1));
    }
    ASSERT_TRUE(base.isValid()) << serverOut.toStdString();
    QObject::connect(&server, &QProcess::readyReadStandardOutput,
                     [this] { serverOut += server.readAllStandardOutput(); });
    config = AppConfig::fromBuildSettings();
    config.serverBaseUrl = base;
    config.updateScriptThumbprint.clear();
    config.updatePublisherThumbprint = signed_->schoolPin;
    config.updateAllowHttp = true;  // the dev exam server speaks http
    options.selfInstall = true;     // the Windows flow, whatever this platform does
    options.powerShellProgram = kPowerShell;
    // Not root, the test's own folders count as trusted (the product trusts root's only).
    if (::geteuid() != 0)
      options.stage = [](const AppPaths& p, const QString& s) {
        return stageTrustedCopy(p, s, ::geteuid());
      };
    errorLog = std::make_unique<ErrorReporterService>(config, clock, paths);

    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [this] { clock.advanceToNextDeadline(); });
    tick.start();

    ASSERT_TRUE(ui.show());
    stack = ui.stack;
    screen = ui.home;
  }

  void TearDown() override {
    ui.window.reset();
    test::spinFor(30);
    server.terminate();
    if (!server.waitForFinished(3000)) server.kill();
  }

  UpdateService& service() {
    if (!service_) {
      options.startProcess = [this](const QString& program, const QStringList& args) {
        starts.push_back({program, args});
        return startProcess(program, args);
      };
      service_ = std::make_unique<UpdateService>(
          config, paths, clock, channel, *errorLog, signatures, tasks,
          update::overlayUpdatePrompts("2.2.11", tasks), options);
    }
    return *service_;
  }

  void serveScript(const QString& file) {
    HttpClient http({});
    const auto r = test::runTask(
        http.send({"POST", base.toString() + "/dev/fallback-script", {}, test::readFile(file)}));
    ASSERT_TRUE(r.ok());
  }
  void setMode(const char* mode) {
    HttpClient http({});
    const auto r = test::runTask(
        http.send({"POST", base.toString() + "/dev/failures?update=" + mode, {}, "x"}));
    ASSERT_TRUE(r.ok()) << mode;
  }
  QByteArray fetch(const QString& path) {
    HttpClient http({});
    const auto r = test::runTask(http.get(base.toString() + path));
    return r.ok() ? r.response().body : QByteArray();
  }
  Json serverReports() { return Json::parse(fetch("/dev/reports").toStdString()); }
  // Requests the dev server has logged, e.g. "GET /api/check-update".
  int requestCount(const QString& methodAndPath) {
    test::spinFor(20);
    return int(QString::fromUtf8(serverOut).count(QStringLiteral("exam ") + methodAndPath + u' '));
  }

  void check(bool manual) { QCoro::waitFor(service().checkForUpdates(screen, manual)); }
  // Starts a manual check and waits until the update dialog is up.
  void openUpdateDialog() {
    tasks.start(service().checkForUpdates(screen, true));
    ASSERT_TRUE(test::spinUntil([&] { return topTitle() == "Pembaruan Tersedia"; }, 10000))
        << topTitle().toStdString();
  }
  // Chooses "PERBARUI SEKARANG" and waits until the flow has ended one way or the other.
  void updateNow() {
    QPointer<ui::Notice> before = stack->currentNotice();
    if (before) before->dismiss();
    clickButton("PERBARUI SEKARANG");
    ASSERT_TRUE(test::spinUntil(
        [&] {
          ui::Notice* now = stack->currentNotice();
          return !endedWith.empty() || (now && now != before &&
                                        now->text().startsWith("Gagal mengunduh berkas pembaruan"));
        },
        20000));
    test::spinFor(20);
  }

  ui::DialogFrame* topDialog() const { return qobject_cast<ui::DialogFrame*>(stack->topContent()); }
  QString topTitle() const {
    ui::DialogFrame* d = topDialog();
    return d && d->titleLabel()->isVisible() ? d->titleLabel()->text() : QString();
  }
  QString dialogText() const {
    QStringList texts;
    if (ui::DialogFrame* d = topDialog())
      for (auto* l : d->findChildren<QLabel*>()) texts << l->text();
    return texts.join('\n');
  }
  void clickButton(const QString& text) {
    ui::DialogFrame* d = topDialog();
    ASSERT_NE(d, nullptr);
    for (auto* b : d->findChildren<ui::MaterialButton*>()) {
      if (b->text() == text) {
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        return;
      }
    }
    FAIL() << "no button " << text.toStdString();
  }
  QString notice() const { return ui.noticeText(); }
  // Only errors logged since the last forgetErrors() count.
  void forgetErrors() { errorsSeen = errorLog->items().size(); }
  std::shared_ptr<ErrorLogItem> error(const QString& type) const {
    // The log keeps the newest first.
    const auto& items = errorLog->items();
    for (size_t i = 0; i + errorsSeen < items.size(); ++i)
      if (items[i]->type == type) return items[i];
    return nullptr;
  }
  bool hasErrorType(const QString& type) const { return error(type) != nullptr; }
  size_t newErrorCount() const { return errorLog->items().size() - errorsSeen; }
  QString setupPath() const { return paths.tempFile("Talvexor_Exam_Windows_Setup_v232.exe"); }
  QString stagedSetupPath() const {
    return QDir(trustedStagingDir(paths)).filePath("Talvexor_Exam_Windows_Setup_v232.exe");
  }
  int startsOf(const QString& program) const {
    return int(std::count_if(starts.begin(), starts.end(),
                             [&](const Start& s) { return s.program == program; }));
  }

  test::TempDir dir;
  AppPaths paths;
  QProcess server;
  QByteArray serverOut;
  QUrl base;
  AppConfig config;
  test::FakeClock clock;
  QTimer tick;
  MessagePipe pipe;
  InstallerHost host;
  std::vector<int> endedWith;
  SecurityChannel channel;
  std::unique_ptr<ErrorReporterService> errorLog;  // needs the server's address
  RecordingVerifier signatures;
  UnawaitedTasks tasks;
  UpdateService::Options options;
  DetachedStarter startProcess = startDetachedProcess;
  std::vector<Start> starts;
  size_t errorsSeen = 0;
  std::unique_ptr<UpdateService> service_;

  test::OverlayWindow ui;
  QPointer<ui::OverlayStack> stack;
  QPointer<QWidget> screen;
  static SignedFiles* signed_;
};
SignedFiles* UpdateFlowTest::signed_ = nullptr;

TEST_F(UpdateFlowTest, NoUpdateSilentlyOrWithTheUpToDateDialog) {
  setMode("none");
  check(false);
  EXPECT_TRUE(service().automaticCheckDone());
  EXPECT_EQ(stack->dialogCount(), 0);
  EXPECT_EQ(notice(), "");
  check(false);  // the silent check runs once per process
  EXPECT_EQ(requestCount("GET /api/check-update"), 1);

  check(true);
  ASSERT_TRUE(test::spinUntil([&] { return topTitle() == "Aplikasi Versi Terbaru"; }));
  EXPECT_TRUE(dialogText().contains(
      "Talvexor Exam Browser Anda sudah menggunakan versi paling mutakhir (v2.2.11)."));
  EXPECT_TRUE(dialogText().contains("Tidak ada berkas pembaruan baru yang diperlukan."));
  EXPECT_EQ(stack->dialogCount(), 1);  // the checking card is gone
  clickButton("Tutup");
  ASSERT_TRUE(test::spinUntil([&] { return stack->dialogCount() == 0; }));
  EXPECT_FALSE(service().checkRunning());
}

TEST_F(UpdateFlowTest, BadAnswersGiveTheirNoticeOnlyWhenAsked) {
  options.checkTimeout = 500ms;
  const struct {
    const char* mode;
    bool manual;
    QString notice;  // the start of the notice; empty: none at all
  } cases[] = {
      {"garbage", true, "Gagal mendapatkan data pembaruan dari server."},
      {"bad-code", true, "Tidak dapat terhubung ke server pembaruan (latest_version_code"},
      {"error", true,
       "Tidak dapat terhubung ke server pembaruan (server menolak permintaan (HTTP 500)"},
      {"slow", true,
       "Tidak dapat terhubung ke server pembaruan (server tidak menjawab tepat waktu)"},
      // Over the reply cap, and nested past the guard within it: neither is parsed.
      {"huge-notes", true,
       "Tidak dapat terhubung ke server pembaruan (jawaban server terlalu besar)"},
      {"deep-notes", true, "Gagal mendapatkan data pembaruan dari server."},
      {"huge-notes", false, ""},
      {"deep-notes", false, ""},
      {"garbage", false, ""},
      {"error", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.manual ? " manual" : " silent"));
    service_.reset();
    if (stack->currentNotice()) stack->currentNotice()->dismiss();
    test::spinFor(10);
    setMode(c.mode);
    check(c.manual);
    test::spinFor(20);
    EXPECT_EQ(stack->dialogCount(), 0);
    EXPECT_FALSE(service().checkRunning());
    if (c.notice.isEmpty()) {
      EXPECT_EQ(notice(), "");
    } else {
      EXPECT_TRUE(notice().startsWith(c.notice)) << notice().toStdString();
      EXPECT_EQ(stack->currentNotice()->background(), ui::noticeColor(ui::NoticeKind::Failure));
    }
  }
}

TEST_F(UpdateFlowTest, AcceptedHandOffStartsTheTrustedCopy) {
  host.acceptInstaller = true;
  setMode("update");
  openUpdateDialog();
  EXPECT_TRUE(dialogText().contains("Versi Baru: v2.2.12 (Ukuran: 1.2 MB)"));
  EXPECT_TRUE(dialogText().contains("Catatan Pembaruan:"));
  EXPECT_TRUE(dialogText().contains("Dirilis: 2026-12-20"));
  EXPECT_TRUE(service().updateDialogActive());
  // Neither a tap outside nor another check while it is open does anything.
  ui.tapOutside();
  check(true);
  check(false);
  EXPECT_EQ(requestCount("GET /api/check-update"), 1);
  EXPECT_EQ(topTitle(), "Pembaruan Tersedia");

  updateNow();
  EXPECT_EQ(endedWith, std::vector<int>{0});
  const auto launches = host.of("launchInstallerAndExit");
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].arguments.stringAt("installerPath"), stagedSetupPath().toStdString());
  EXPECT_EQ(launches[0].arguments.stringAt("logPath"),
            paths.tempFile("talvexor_update.log").toStdString());
  const Json facts = Json::parse(fetch("/dev/update").toStdString());
  EXPECT_TRUE(isValidSetupExe(setupPath(), QString::fromStdString(facts["setup_sha256"])));
  EXPECT_TRUE(isValidSetupExe(stagedSetupPath(), QString::fromStdString(facts["setup_sha256"])));
  EXPECT_FALSE(QFileInfo::exists(setupPath() + ".part"));
  EXPECT_TRUE(starts.empty());
  EXPECT_EQ(newErrorCount(), 0u);
  auto* download = qobject_cast<update::DownloadDialog*>(stack->topContent());
  ASSERT_NE(download, nullptr);
  EXPECT_EQ(download->status(), update_text::kStarting);
  EXPECT_EQ(download->percentText(), "100% • 1.2 MB");
}

// The host cannot start a Windows setup program here, neither can the direct start, and
// there is no trusted script publisher, so the app stays open, locked down again.
TEST_F(UpdateFlowTest, RefusedHandOffLocksDownAgainAndTheAppStays) {
  setMode("update");
  openUpdateDialog();
  updateNow();

  EXPECT_TRUE(endedWith.empty());
  EXPECT_EQ(host.of("launchInstallerAndExit").size(), 1u);
  // Before anything else: the lockdown back on, the host's override gone.
  const std::vector<std::string> methods = host.methods();
  const auto launch = std::find(methods.begin(), methods.end(), "launchInstallerAndExit");
  ASSERT_NE(launch, methods.end());
  ASSERT_NE(launch + 1, methods.end());
  EXPECT_EQ(*(launch + 1), "enableLockdown");
  EXPECT_FALSE(QFileInfo::exists(paths.machineFile(kProctorOverrideFile)));

  ASSERT_EQ(startsOf(stagedSetupPath()), 5);
  EXPECT_EQ(starts[0].arguments, setupArguments(paths.tempFile("talvexor_update.log")));
  EXPECT_EQ(startsOf(kPowerShell), 0);
  EXPECT_EQ(std::count(clock.requestedSleeps().begin(), clock.requestedSleeps().end(), 800ms), 5);
  EXPECT_EQ(signatures.checked, QStringList{stagedSetupPath()});
  EXPECT_FALSE(QFileInfo::exists(stagedSetupPath())) << "nothing will start it now";

  const auto updateError = error("UPDATE_ERROR");
  ASSERT_TRUE(updateError);
  EXPECT_EQ(updateError->message,
            "Gagal mengunduh/menjalankan Setup EXE pembaruan v2.2.12: program setup tidak dapat "
            "dijalankan");
  ASSERT_TRUE(updateError->extraInfo);
  EXPECT_EQ((*updateError->extraInfo)["downloadUrl"],
            base.toString().toStdString() + "/dev/setup/Talvexor_Exam_Windows_Setup_v232.exe");
  EXPECT_EQ((*updateError->extraInfo)["detail"].get<std::string>().rfind("execv:", 0), 0u)
      << updateError->extraInfo->dump();
  const auto fallback = error("UPDATE_FALLBACK_FAILED");
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->message,
            "Fallback PowerShell gagal diluncurkan: tidak ada penerbit skrip "
            "tepercaya di build ini");
  EXPECT_FALSE(hasErrorType("UPDATE_FALLBACK_IRM"));

  EXPECT_EQ(notice(), "Gagal mengunduh berkas pembaruan: program setup tidak dapat dijalankan");
  EXPECT_EQ(stack->dialogCount(), 0);  // the download dialog is closed
  EXPECT_FALSE(service().updateDialogActive());
  // Both failures reached the server at once.
  ASSERT_TRUE(test::spinUntil(
      [&] {
        std::set<std::string> types;
        for (const auto& r : serverReports())
          if (r.contains("error_type")) types.insert(r["error_type"].get<std::string>());
        return types.count("UPDATE_ERROR") && types.count("UPDATE_FALLBACK_FAILED");
      },
      5000))
      << serverReports().dump();

  // The user can try again.
  openUpdateDialog();
}

// Offers this build does not take: nothing is downloaded, the refusal is logged.
TEST_F(UpdateFlowTest, OffersTheBuildRefusesDownloadNothing) {
  const struct {
    const char* name;
    const char* mode;
    QString pin;
    bool allowHttp;
    QString notice;  // empty: the up-to-date dialog
  } cases[] = {
      {"no publisher pinned", "update", "", true, update_text::kNoPublisher},
      {"http in a product build", "update", signed_->schoolPin, false,
       update_text::kInsecureDownload},
      {"a downgrade", "downgrade", signed_->schoolPin, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forgetErrors();
    service_.reset();
    if (stack->currentNotice()) stack->currentNotice()->dismiss();
    test::spinFor(10);
    config.updatePublisherThumbprint = c.pin;
    config.updateAllowHttp = c.allowHttp;
    setMode(c.mode);
    check(true);
    if (c.notice.isEmpty()) {
      ASSERT_TRUE(test::spinUntil([&] { return topTitle() == "Aplikasi Versi Terbaru"; }));
      clickButton("Tutup");
      ASSERT_TRUE(test::spinUntil([&] { return stack->dialogCount() == 0; }));
    } else {
      EXPECT_EQ(notice(), c.notice);
      EXPECT_EQ(stack->dialogCount(), 0);
    }
    EXPECT_TRUE(hasErrorType("UPDATE_REFUSED"));
    EXPECT_EQ(requestCount("GET /dev/setup/Talvexor_Exam_Windows_Setup_v232.exe"), 0);
  }
}

// Where the package manager updates the program: the offer is shown, nothing else happens.
TEST_F(UpdateFlowTest, WithoutSelfInstallTheDialogNamesTheTechnician) {
  options.selfInstall = false;
  config.updatePublisherThumbprint.clear();  // no bearing here: nothing is installed
  setMode("update");
  check(false);
  ASSERT_TRUE(test::spinUntil([&] { return topTitle() == "Pembaruan Tersedia"; }, 10000));
  EXPECT_TRUE(dialogText().contains("Versi baru v2.2.12 tersedia."));
  EXPECT_TRUE(dialogText().contains("dipasang oleh teknisi sekolah")) << dialogText().toStdString();
  clickButton("Tutup");
  ASSERT_TRUE(test::spinUntil([&] { return stack->dialogCount() == 0; }));
  EXPECT_TRUE(test::spinUntil([&] { return !service().updateDialogActive(); }));
  EXPECT_EQ(requestCount("GET /dev/setup/Talvexor_Exam_Windows_Setup_v232.exe"), 0);
  EXPECT_TRUE(host.of("launchInstallerAndExit").empty());
  EXPECT_TRUE(signatures.checked.isEmpty());
}

TEST_F(UpdateFlowTest, BadDownloadsNeverReachTheHost) {
  const struct {
    const char* mode;
    QString error;  // the start of the text after "Gagal mengunduh berkas pembaruan: "
  } cases[] = {
      {"wrong-hash", update_text::kInvalidSetup},
      {"no-hash", update_text::kInvalidSetup},
      {"text-file", update_text::kInvalidSetup},
      // Qt may end a cut-off answer as complete; then the file's checks refuse it.
      {"cut", update_text::kInvalidSetup},
      // Twice the announced size: the download stops at the announced one.
      {"oversize", "jawaban server terlalu besar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    forgetErrors();
    service_.reset();
    // A leftover from an earlier try is never kept.
    ASSERT_TRUE(test::writeFile(setupPath() + ".part", "MZ stale"));
    setMode(c.mode);
    openUpdateDialog();
    updateNow();
    const QString shown = notice();
    EXPECT_TRUE(shown.startsWith("Gagal mengunduh berkas pembaruan: " + c.error) ||
                (std::string(c.mode) == "cut" &&
                 shown.startsWith("Gagal mengunduh berkas pembaruan: koneksi ke server gagal")))
        << shown.toStdString();
    EXPECT_TRUE(host.of("launchInstallerAndExit").empty());
    EXPECT_TRUE(starts.empty());
    EXPECT_FALSE(QFileInfo::exists(setupPath()));
    EXPECT_FALSE(QFileInfo::exists(setupPath() + ".part"));
    EXPECT_TRUE(hasErrorType("UPDATE_ERROR"));
    EXPECT_TRUE(endedWith.empty());
  }
}

TEST_F(UpdateFlowTest, ValidSetupFileIsReusedWhenItsLengthIsConfirmed) {
  host.acceptInstaller = true;
  const QByteArray setup = fetch("/dev/setup/Talvexor_Exam_Windows_Setup_v232.exe");
  ASSERT_GT(setup.size(), 1000000);
  const struct {
    const char* mode;
    bool reused;
  } cases[] = {{"head-length", true}, {"head-no-length", false}, {"upper-hash", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    service_.reset();
    endedWith.clear();
    ASSERT_TRUE(test::writeFile(setupPath(), setup));
    setMode(c.mode);
    const int getsBefore = requestCount("GET /dev/setup/Talvexor_Exam_Windows_Setup_v232.exe");
    openUpdateDialog();
    updateNow();
    EXPECT_EQ(endedWith, std::vector<int>{0});
    const int gets =
        requestCount("GET /dev/setup/Talvexor_Exam_Windows_Setup_v232.exe") - getsBefore;
    EXPECT_EQ(gets, c.reused ? 0 : 1);
    if (std::string(c.mode) != "upper-hash")
      EXPECT_GE(requestCount("HEAD /dev/setup/Talvexor_Exam_Windows_Setup_v232.exe"), 1);
    auto* download = qobject_cast<update::DownloadDialog*>(stack->topContent());
    ASSERT_NE(download, nullptr);
    stack->closeLayer(download);
  }
}

TEST_F(UpdateFlowTest, ASetupFromAnotherSignerNeverReachesTheHost) {
  config.updatePublisherThumbprint = QString(40, 'A');
  setMode("update");
  openUpdateDialog();
  updateNow();
  EXPECT_TRUE(
      notice().startsWith("Gagal mengunduh berkas pembaruan: " + update_text::kUntrustedSetup))
      << notice().toStdString();
  EXPECT_TRUE(host.of("launchInstallerAndExit").empty());
  EXPECT_TRUE(starts.empty());
  // value(0): when nothing was checked, a failure rather than a crash of the suite.
  EXPECT_EQ(signatures.checked.value(0), stagedSetupPath());
  EXPECT_FALSE(QFileInfo::exists(stagedSetupPath()));
  EXPECT_TRUE(endedWith.empty());
}

TEST_F(UpdateFlowTest, FallbackRunsOnlyAScriptFromTheTrustedSigner) {
  startProcess = [](const QString& program, const QStringList&) -> std::optional<QString> {
    if (program == kPowerShell) return std::nullopt;
    return QStringLiteral("setup refused");
  };
  const QString pin = signed_->schoolPin;
  const struct {
    const char* name;
    QString script;
    QString pin;
    QString fallbackFailure;  // the start of it; empty: the script runs
  } cases[] = {
      {"school's script", signed_->schoolScript, pin, {}},
      {"pin in lower case with blanks",
       signed_->schoolScript,
       pin.toLower().replace(QRegularExpression("(..)"), "\\1 ").trimmed(),
       {}},
      {"another signer", signed_->otherScript, pin,
       "tanda tangan skrip fallback ditolak: penanda tangan bukan penerbit tepercaya (Contoso "
       "Ltd)"},
      {"unsigned", signed_->unsignedScript, pin,
       "tanda tangan skrip fallback ditolak: berkas tidak memiliki tanda tangan digital"},
  };
  setMode("update");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forgetErrors();
    service_.reset();
    starts.clear();
    endedWith.clear();
    config.updateScriptThumbprint = c.pin;
    serveScript(c.script);
    signatures.checked.clear();
    openUpdateDialog();
    updateNow();
    const QString stagedScript =
        QDir(trustedStagingDir(paths)).filePath("talvexor_update_fallback.ps1");
    ASSERT_EQ(signatures.checked, (QStringList{stagedSetupPath(), stagedScript}));
    EXPECT_EQ(startsOf(stagedSetupPath()), 5);
    if (c.fallbackFailure.isEmpty()) {
      ASSERT_EQ(startsOf(kPowerShell), 1);
      EXPECT_EQ(starts.back().arguments,
                *fallbackPowerShellArguments(stagedScript, normalisedThumbprint(c.pin)));
      ASSERT_TRUE(error("UPDATE_FALLBACK_IRM"));
      EXPECT_EQ(error("UPDATE_FALLBACK_IRM")->message,
                "Setup EXE gagal (program setup tidak dapat dijalankan), meluncurkan installer "
                "fallback PowerShell (irm).");
      EXPECT_EQ(endedWith, std::vector<int>{0});
      EXPECT_FALSE(host.of("writeProctorOverride").empty());  // the emergency exit
    } else {
      EXPECT_EQ(startsOf(kPowerShell), 0);
      ASSERT_TRUE(error("UPDATE_FALLBACK_FAILED"));
      EXPECT_TRUE(
          error("UPDATE_FALLBACK_FAILED")
              ->message.startsWith("Fallback PowerShell gagal diluncurkan: " + c.fallbackFailure))
          << error("UPDATE_FALLBACK_FAILED")->message.toStdString();
      EXPECT_TRUE(endedWith.empty());
      EXPECT_FALSE(QFileInfo::exists(stagedScript));
      EXPECT_EQ(notice(), "Gagal mengunduh berkas pembaruan: program setup tidak dapat dijalankan");
    }
    if (stack->dialogCount() > 0) stack->closeLayer(stack->topContent());
  }
}

}  // namespace
}  // namespace orv

#endif
