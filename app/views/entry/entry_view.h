// The start screen and only home screen: the school's header, the PC's security status, the
// three ways into an exam, the update and exit pills. It runs the start flow from an input
// through the environment checks and the resolver to the exam screen and back.
#pragma once

#include <qcorotask.h>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

#include "app/core/app_config.h"
#include "app/core/models/exam_session.h"
#include "app/core/platform/http_client.h"
#include "app/core/platform/paths.h"
#include "app/views/ui/icons.h"

class QLabel;

namespace orv {

class ActivityLogger;
class AudioService;
class Clock;
class EnvironmentMonitor;
class ErrorLog;
class GoogleAccount;
class ProctorLockService;
class SecurityChannel;
class SessionCacheWriter;
class UnawaitedTasks;
class UpdateChecker;
class WebViewRuntimeService;

namespace ui {
class DialogFrame;
class MaterialButton;
class OverlayStack;
}  // namespace ui

namespace entry {
class BusyOverlay;
class StatusPanel;
}  // namespace entry

// The services the screen uses; all outlive it (members of the composition root).
struct EntryServices {
  const AppConfig& config;
  Clock& clock;
  AppPaths paths;
  SecurityChannel& security;
  ActivityLogger& activity;
  ErrorLog& errors;
  WebViewRuntimeService& runtime;
  AudioService& audio;
  ProctorLockService& proctorLock;
  UpdateChecker& updates;
  GoogleAccount& google;
  UnawaitedTasks& tasks;
  // The process's session-cache writer; none: each resolve waits for its own save.
  SessionCacheWriter* cacheWriter = nullptr;
  // Prohibited programs, virtual machine, remote session; none: not checked.
  EnvironmentMonitor* environment = nullptr;
  // Exists as long as the services above; none: they outlive every flow.
  const QObject* lifetime = nullptr;
};

// Screens other parts of the application provide. An empty hook: the control stays, its
// action does nothing.
struct EntryHooks {
  // Opens the exam screen over the entry screen and completes when it closes, with the
  // closing text to show (a QString) or an invalid result.
  std::function<QCoro::Task<QVariant>(ExamSession session)> openExamScreen;
  std::function<QCoro::Task<>()> openProblemReport;
  std::function<QCoro::Task<>()> showWebViewDialog;
  std::function<QCoro::Task<>()> showGoogleAccountDialog;
};

struct EntryOptions {
  std::chrono::milliseconds refreshInterval{2500};
  std::chrono::milliseconds updateCheckDelay{3000};
  std::chrono::milliseconds overloadTick{1000};
  std::chrono::milliseconds noticeDuration{4000};
  // The busy overlay takes every tap and key at once, but is drawn only after this long (or
  // when the attempt ends): an exam that opens sooner goes straight from this screen's frame
  // to its own, instead of waiting for a full-window scrim to be drawn on the way.
  std::chrono::milliseconds busyDrawDelay{100};
  // Inputs containing one of these choose the "opening the exam sheet" busy text.
  QStringList directUrlMarkers;  // empty: the build setting
  // Replaces the resolver's HTTP settings (tests shorten the time-outs).
  std::optional<HttpClient::Options> resolverHttp;
};

class EntryView : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kBusyDirectUrl = QStringLiteral("Membuka lembar ujian...");
  static inline const QString kBusyCode = QStringLiteral("Memproses Kode / Barcode Ujian...");

  EntryView(EntryServices services, EntryHooks hooks, std::optional<QString> initialToken,
            EntryOptions options = {}, QWidget* parent = nullptr);
  ~EntryView() override;

  // Screen state.
  bool singleDisplay() const { return singleDisplay_; }
  bool isBusy() const { return busy_; }
  const std::optional<QString>& busyText() const { return busyText_; }
  entry::BusyOverlay* busyOverlay() const { return busyOverlay_; }
  entry::StatusPanel* statusPanel() const { return statusPanel_; }
  ui::MaterialButton* scanQrButton() const { return scanQr_; }
  ui::MaterialButton* tokenButton() const { return token_; }
  ui::MaterialButton* urlButton() const { return url_; }
  ui::MaterialButton* updatePill() const { return updatePill_; }
  ui::MaterialButton* exitPill() const { return exitPill_; }
  ui::MaterialButton* updateIconButton() const { return updateIcon_; }
  ui::MaterialButton* reportIconButton() const { return reportIcon_; }
  QLabel* footer() const { return footer_; }

  // The start flow and the entry paths.
  QCoro::Task<> _handleStartExam(QString input);
  QCoro::Task<> _showInputTokenDialog();
  QCoro::Task<> _showInputUrlDialog();
  // The checks, then the dialog; what it is closed with starts the exam.
  QCoro::Task<> _startFromInputDialog(std::function<ui::DialogFrame*()> makeDialog);
  QCoro::Task<> _onScanQrPressed();
  QCoro::Task<> _openQrScanner();
  QCoro::Task<> _showOverloadWaitingDialog(QString message, QString input);
  QCoro::Task<> _showNotificationAlert(QColor color, ui::Icon icon, QString message, QString title);
  // The security status. _rebuild shows what the services know now (after a web runtime
  // install, for one).
  void _rebuild();
  QCoro::Task<> _refreshPrerequisites();
  QCoro::Task<bool> _checkPrerequisitesBeforeAction();
  QCoro::Task<> _showWindowsKioskDialog();
  QCoro::Task<> _showWindowsKeyboardHookDialog();
  QCoro::Task<> _showWindowsTaskMgrDialog();
  QCoro::Task<> _showWindowsDisplayDialog();
  // Leaving the application.
  QCoro::Task<> _handleAppExit();
  // A back request that reached the screen.
  void _onBackRequested();

 signals:
  void rebuilt();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _buildLayout();
  void _setBusy(bool busy, std::optional<QString> text = std::nullopt);
  void _start(QCoro::Task<> task);
  ui::OverlayStack* _stack() const;
  QCoro::Task<QVariant> _showDialog(ui::DialogFrame* dialog, bool dismissOnScrimTap);
  void _startUpdateCheck(bool manual);
  void _openProblemReport();
  void _onSecurityEvent(const QString& method);
  void _onFirstFrame();

  EntryServices services_;
  EntryHooks hooks_;
  EntryOptions options_;
  std::optional<QString> initialToken_;

  bool singleDisplay_ = true;
  bool busy_ = false;
  std::optional<QString> busyText_;
  std::function<void()> releaseBusyFrame_;  // while the busy overlay waits to be drawn
  QTimer refreshTimer_;

  entry::StatusPanel* statusPanel_ = nullptr;
  entry::BusyOverlay* busyOverlay_ = nullptr;
  ui::MaterialButton* scanQr_ = nullptr;
  ui::MaterialButton* token_ = nullptr;
  ui::MaterialButton* url_ = nullptr;
  ui::MaterialButton* updatePill_ = nullptr;
  ui::MaterialButton* exitPill_ = nullptr;
  ui::MaterialButton* updateIcon_ = nullptr;
  ui::MaterialButton* reportIcon_ = nullptr;
  QLabel* footer_ = nullptr;
};

}  // namespace orv
