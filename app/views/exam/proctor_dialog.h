// The only way out of an exam: asks the student to make sure the answers were sent, asks for
// the exam's exit code when the session has one, offers to sign out of Google, and plays the
// proctor beep. While the proctor's exit lock is on it shows the lock instead, switching
// views live as the lock changes.
#pragma once

#include <qcorotask.h>
#include <QMetaType>
#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>

#include "app/core/models/exam_session.h"
#include "app/views/ui/dialog_frame.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace orv {

class ActivityLogger;
class AudioService;
class ExitCodeAttempts;
class ProctorLockService;

namespace ui {
class MaterialButton;
class OverlayStack;
}  // namespace ui

enum class ProctorAction { exitCleanly, cancelled };

struct ProctorDialogResult {
  ProctorAction action = ProctorAction::cancelled;
  bool clearGoogle = false;
};

// The exam server's digest of an exit password: lower-case hex SHA-256 of the UTF-8 text.
QString examServerPasswordHash(const QString& password);

// Whether `entered` (trimmed) opens the exit: it matches any one of what the session
// carries, checked in this order: the exit code (without regard to case), the server's
// password hash (compared without regard to case), the exit-code digest of a cached session.
// A session that carries none of them accepts anything. Slow when a digest is checked.
bool exitCodeAccepted(const ExamSession& session, const QString& entered);

class ProctorDialog : public ui::DialogFrame {
  Q_OBJECT
 public:
  static inline const QString kWrongCodeText =
      QStringLiteral("Kode keluar salah. Periksa kembali kode dari pengawas.");
  // The countdown line while wrong codes have locked the tries out, e.g. "... dalam 0:30."
  static QString lockoutText(std::chrono::milliseconds remaining);

  // `attempts`: the sitting's wrong codes, kept by the exam screen across dialogs.
  // `googleEmail`: the signed-in Google address, when known.
  ProctorDialog(ExamSession session, ProctorLockService& lock, AudioService& audio,
                ActivityLogger& activity, std::shared_ptr<ExitCodeAttempts> attempts,
                std::optional<QString> googleEmail = std::nullopt,
                std::chrono::milliseconds confirmPause = std::chrono::milliseconds(500),
                QWidget* parent = nullptr);

  // Shows the dialog modally (a tap beside it does nothing) and answers how it was closed,
  // or none when it went away otherwise.
  static QCoro::Task<std::optional<ProctorDialogResult>> show(ui::OverlayStack& stack,
                                                              ProctorDialog* dialog);

  QCoro::Task<> _confirmAndExit();

  bool isBusy() const { return busy_; }
  bool isWrongCode() const { return wrongCode_; }
  bool isLockedView() const { return lockedView_; }
  QLineEdit* codeField() const { return codeField_; }
  QCheckBox* clearGoogleBox() const { return clearGoogle_; }
  QLabel* wrongCodeLabel() const { return wrongLine_; }
  QLabel* lockoutLabel() const { return lockoutLine_; }
  ui::MaterialButton* confirmButton() const { return confirm_; }
  ui::MaterialButton* cancelButton() const { return cancel_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _rebuild();
  bool _stillShown() const;
  bool _lockedOut() const;
  // Refreshes the countdown line each second until the lockout ends.
  QCoro::Task<> _countDown();

  ExamSession session_;
  ProctorLockService& lock_;
  AudioService& audio_;
  ActivityLogger& activity_;
  std::shared_ptr<ExitCodeAttempts> attempts_;
  std::chrono::milliseconds confirmPause_;
  bool busy_ = false;
  bool wrongCode_ = false;
  bool lockedView_ = false;
  bool countingDown_ = false;

  QLabel* message_ = nullptr;
  QLineEdit* codeField_ = nullptr;
  QLabel* wrongLine_ = nullptr;
  QLabel* lockoutLine_ = nullptr;
  QWidget* googleFrame_ = nullptr;
  QCheckBox* clearGoogle_ = nullptr;
  ui::MaterialButton* cancel_ = nullptr;
  ui::MaterialButton* confirm_ = nullptr;
};

}  // namespace orv

Q_DECLARE_METATYPE(orv::ProctorDialogResult)
