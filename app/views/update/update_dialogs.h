// The update flow's dialogs and notices, drawn in-window over the screen the check started
// from: the checking card, the up-to-date and update dialogs, the download dialog.
#pragma once

#include <QPointer>
#include <QString>
#include <memory>

#include "app/core/services/update_service.h"
#include "app/views/ui/dialog_frame.h"

class QLabel;
class QProgressBar;

namespace orv {

class UnawaitedTasks;

namespace update {

inline constexpr char kResultUpdateNow[] = "update-now";

ui::DialogFrame* makeCheckingCard();
ui::DialogFrame* makeUpToDateDialog(const QString& versionName);
ui::DialogFrame* makeUpdateAvailableDialog(const UpdateInfo& info);
// Where the package manager updates the program: the offer, and who installs it.
ui::DialogFrame* makeTechnicianUpdateDialog(const UpdateInfo& info);

// "Mengunduh Pembaruan": status text, a thin bar (indeterminate at 0) and the percentage.
class DownloadDialog : public ui::DialogFrame {
  Q_OBJECT
 public:
  explicit DownloadDialog(QString fileSize, QWidget* parent = nullptr);
  void setState(const QString& status, double progress);

  QString status() const;
  QString percentText() const;
  QProgressBar* bar() const { return bar_; }

 private:
  QString fileSize_;
  QLabel* status_;
  QProgressBar* bar_;
  QLabel* percent_;
};

// UpdatePrompts over the overlay stack that holds `screen`.
class OverlayUpdatePrompts final : public UpdatePrompts {
 public:
  OverlayUpdatePrompts(QWidget* screen, QString versionName, UnawaitedTasks& tasks);
  ~OverlayUpdatePrompts() override;

  bool alive() const override;
  void showChecking() override;
  void closeChecking() override;
  void showError(const QString& text) override;
  QCoro::Task<> showUpToDate() override;
  QCoro::Task<bool> askToUpdate(const UpdateInfo& info) override;
  QCoro::Task<> showInstalledByTechnician(const UpdateInfo& info) override;
  void openDownload(const UpdateInfo& info) override;
  void setDownloadState(const QString& status, double progress) override;
  void closeDownload() override;

 private:
  void _open(ui::DialogFrame* dialog, bool dismissOnScrimTap);

  QPointer<QWidget> screen_;
  QString versionName_;
  UnawaitedTasks& tasks_;
  QPointer<ui::DialogFrame> checking_;
  QPointer<DownloadDialog> download_;
};

UpdatePromptsFactory overlayUpdatePrompts(QString versionName, UnawaitedTasks& tasks);

}  // namespace update
}  // namespace orv
