// "Lapor Kendala Ujian": a student or proctor describes a problem and sends it with the
// one-hour activity record, then every pending error report goes too. Tapping the
// information box copies the whole report text to the clipboard instead (for technicians;
// nothing on the box says so).
#pragma once

#include <qcorotask.h>
#include <QString>

#include "app/views/ui/dialog_frame.h"

class QPlainTextEdit;

namespace orv {

class ActivityLogger;
class Clock;
class ErrorReporterService;
class UnawaitedTasks;
struct AppConfig;

namespace ui {
class MaterialButton;
class Spinner;
}  // namespace ui

struct DebuggerServices {
  const AppConfig& config;
  Clock& clock;
  ActivityLogger& activity;
  ErrorReporterService& errors;
  UnawaitedTasks& tasks;
};

class DebuggerDialog : public ui::DialogFrame {
  Q_OBJECT
 public:
  static inline const QString kCopiedNotice =
      QStringLiteral("Log aktivitas 1 jam terakhir disalin ke clipboard");

  // Opens the dialog over `screen`; a tap outside closes it. Completes when it closes.
  static QCoro::Task<> show(QWidget* screen, DebuggerServices services);

  explicit DebuggerDialog(DebuggerServices services, QWidget* parent = nullptr);

  QCoro::Task<> _sendReport();
  void _copyAllLogs();
  // The text _copyAllLogs puts on the clipboard.
  QString _reportText() const;

  bool sending() const { return sending_; }
  QPlainTextEdit* descriptionField() const { return field_; }
  ui::MaterialButton* sendButton() const { return send_; }
  ui::MaterialButton* cancelButton() const { return cancel_; }
  ui::MaterialButton* closeButton() const { return close_; }
  QWidget* infoBox() const { return info_; }

 private:
  void _redraw();

  DebuggerServices services_;
  bool sending_ = false;
  QPlainTextEdit* field_;
  QWidget* info_;
  ui::MaterialButton* cancel_;
  ui::MaterialButton* send_;
  ui::MaterialButton* close_;
  ui::Spinner* spinner_;
};

}  // namespace orv
