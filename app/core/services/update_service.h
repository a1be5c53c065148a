// The update check and install: asks the exam server for a newer version, offers it, downloads
// and verifies the Windows setup program and hands it to the host. When that fails, a signed
// install script from the server is run by PowerShell; when even that cannot start, the user
// is told and the application stays open. Every failure goes to the error log and is pushed
// to the server at once: a failed update on a lab PC is otherwise invisible.
#pragma once

#include <qcorotask.h>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/app_config.h"
#include "app/core/platform/clock.h"
#include "app/core/platform/detached_process.h"
#include "app/core/platform/paths.h"
#include "app/core/platform/trusted_staging.h"
#include "app/core/services/update_checker.h"
#include "app/core/services/update_info.h"
#include "app/core/services/update_rules.h"

class QWidget;

namespace orv {

class ErrorReporterService;
class SecurityChannel;
class SignatureVerifier;
class UnawaitedTasks;

// What the flow shows on the screen it was started from. Implemented by the views.
class UpdatePrompts {
 public:
  virtual ~UpdatePrompts() = default;
  // False once the screen is gone; then nothing is shown any more.
  virtual bool alive() const = 0;
  virtual void showChecking() = 0;
  virtual void closeChecking() = 0;
  virtual void showError(const QString& text) = 0;
  virtual QCoro::Task<> showUpToDate() = 0;
  // True when the user chose to update now.
  virtual QCoro::Task<bool> askToUpdate(const UpdateInfo& info) = 0;
  // Where the package manager updates the program: says a newer version is there and that
  // the school's technician installs it. Nothing is downloaded.
  virtual QCoro::Task<> showInstalledByTechnician(const UpdateInfo& info) = 0;
  virtual void openDownload(const UpdateInfo& info) = 0;
  virtual void setDownloadState(const QString& status, double progress) = 0;
  virtual void closeDownload() = 0;
};
using UpdatePromptsFactory = std::function<std::unique_ptr<UpdatePrompts>(QWidget* screen)>;

// Texts the flow shows or logs.
namespace update_text {
inline const QString kInvalidSetup =
    QStringLiteral("Berkas Setup EXE tidak valid, korup, atau checksum SHA-256 tidak cocok.");
inline const QString kPreparing = QStringLiteral("Menyiapkan unduhan...");
inline const QString kReusing =
    QStringLiteral("Berkas installer versi terbaru sudah ada di sistem. Memulai pemasangan...");
inline const QString kStarting = QStringLiteral("Memulai pemasangan pembaruan...");
inline const QString kNoPublisher = QStringLiteral(
    "Pembaruan otomatis tidak aktif: build ini tidak menetapkan penerbit pembaruan tepercaya. "
    "Hubungi teknisi sekolah untuk memasang versi baru.");
inline const QString kInsecureDownload =
    QStringLiteral("Pembaruan ditolak: alamat unduhan dari server tidak aman (bukan https).");
inline const QString kUntrustedSetup =
    QStringLiteral("Berkas Setup EXE tidak ditandatangani oleh penerbit pembaruan tepercaya.");
inline const QString kUnreadableReply =
    QStringLiteral("Gagal mendapatkan data pembaruan dari server.");
// "Mengunduh berkas installer (1.5 MB / 12.0 MB)..."
QString downloading(qint64 received, qint64 total);
}  // namespace update_text

// The setup program's command line after its path.
QStringList setupArguments(const QString& logPath);

// The PowerShell call of the fallback: pause, check the staged script's signature and signer
// thumbprint once more, run it. Every value is a single-quoted PowerShell literal, so no path
// can end the string; a value with a control character gets no command at all.
std::optional<QStringList> fallbackPowerShellArguments(const QString& scriptPath,
                                                       const QString& thumbprint);
// 'text' with every PowerShell single quote (', and the typographic ones) doubled.
QString powerShellLiteral(const QString& text);

// Windows: powershell.exe in the system folder; elsewhere empty.
QString systemPowerShellPath();

// Whether this platform's build installs its own updates (Windows) or leaves them to the
// package manager (Linux).
#ifdef _WIN32
inline constexpr bool kSelfInstallByDefault = true;
#else
inline constexpr bool kSelfInstallByDefault = false;
#endif

class UpdateService final : public UpdateChecker {
 public:
  struct Options {
    std::chrono::milliseconds checkTimeout{8000};
    std::chrono::milliseconds downloadConnectTimeout{15000};
    std::chrono::milliseconds downloadReceiveTimeout{120000};
    std::chrono::milliseconds beforeHandOver{600};
    std::chrono::milliseconds retryPause{800};
    // The longest a whole download may take, however steadily the bytes trickle in.
    std::chrono::milliseconds downloadDeadline{30 * 60 * 1000};
    int startTries = 5;
    DetachedStarter startProcess = startDetachedProcess;
    // False where the package manager updates the program (Linux): an offer is only shown.
    bool selfInstall = kSelfInstallByDefault;
    // Absolute; the system folder's PowerShell on Windows, none elsewhere.
    QString powerShellProgram = systemPowerShellPath();
    // Copies the setup program and the fallback script into the trusted folder.
    TrustedStager stage = [](const AppPaths& paths, const QString& source) {
      return stageTrustedCopy(paths, source);
    };
  };

  UpdateService(const AppConfig& config, AppPaths paths, Clock& clock, SecurityChannel& security,
                ErrorReporterService& errors, SignatureVerifier& signatures, UnawaitedTasks& tasks,
                UpdatePromptsFactory prompts, Options options);
  UpdateService(const AppConfig& config, AppPaths paths, Clock& clock, SecurityChannel& security,
                ErrorReporterService& errors, SignatureVerifier& signatures, UnawaitedTasks& tasks,
                UpdatePromptsFactory prompts);

  QCoro::Task<> checkForUpdates(QWidget* screen, bool manual) override;

  bool automaticCheckDone() const { return automaticCheckDone_; }
  bool checkRunning() const { return checkRunning_; }
  bool updateDialogActive() const { return updateDialogActive_; }

  QString setupPath(const UpdateInfo& info) const;
  QString partialPath(const UpdateInfo& info) const { return setupPath(info) + ".part"; }
  QString installerLogPath() const;
  QString fallbackScriptPath() const;

 private:
  using Prompts = std::shared_ptr<UpdatePrompts>;
  QCoro::Task<> _check(Prompts prompts, bool manual);
  QCoro::Task<> _showUpdateAvailableDialog(Prompts prompts, UpdateInfo info);
  QCoro::Task<> _startDownloadAndInstall(Prompts prompts, UpdateInfo info);
  // Each returns the failure's text, or nothing when the step succeeded.
  QCoro::Task<std::optional<QString>> _obtainSetup(Prompts prompts, UpdateInfo info);
  QCoro::Task<std::optional<QString>> _download(Prompts prompts, UpdateInfo info);
  // Into `path`, which is deleted again when the download fails.
  QCoro::Task<std::optional<QString>> _downloadToFile(
      QString url, QString path, qint64 maxBytes, std::function<void(qint64, qint64)> onProgress);
  QCoro::Task<std::optional<QString>> _handOver(UpdateInfo info);
  QCoro::Task<std::optional<QString>> _startFallback();
  QCoro::Task<> _failurePath(Prompts prompts, UpdateInfo info, QString error);
  // The host refused the hand-off after it had lifted the lockdown and written the override.
  QCoro::Task<> _relockAfterRefusedHandOff();
  QCoro::Task<> _logRefusedOffer(const UpdateInfo& info, const UpdateRefusal& refusal);

  const AppConfig& config_;
  AppPaths paths_;
  Clock& clock_;
  SecurityChannel& security_;
  ErrorReporterService& errors_;
  SignatureVerifier& signatures_;
  UnawaitedTasks& tasks_;
  UpdatePromptsFactory prompts_;
  Options options_;

  // The raw detail of the last failed step, for the error log; the texts shown are Indonesian.
  QString failureDetail_;
  bool automaticCheckDone_ = false;
  bool checkRunning_ = false;
  bool updateDialogActive_ = false;
};

}  // namespace orv
