// Shown when the exam server stays overloaded: counts down from 8 and then asks for a
// retry by itself. Closes with kRetry (the count ran out, or "Hubungkan Sekarang") or an
// invalid result ("Batal"); its timer ends with it however it closes.
#pragma once

#include <QTimer>
#include <chrono>

#include "app/views/ui/dialog_frame.h"

class QLabel;

namespace orv::entry {

class OverloadWaitingDialog : public ui::DialogFrame {
  Q_OBJECT
 public:
  static constexpr int kCountdown = 8;
  static inline const QString kRetry = QStringLiteral("retry");

  OverloadWaitingDialog(const QString& message,
                        std::chrono::milliseconds tick = std::chrono::seconds(1),
                        QWidget* parent = nullptr);

  int remaining() const { return remaining_; }
  QString countdownText() const;
  ui::MaterialButton* cancelButton() const { return cancel_; }
  ui::MaterialButton* connectNowButton() const { return connectNow_; }

 signals:
  void countdownChanged(int remaining);

 private:
  void _onTick();
  void _finish(const QVariant& result);

  int remaining_ = kCountdown;
  QTimer timer_;
  QLabel* countdown_;
  ui::MaterialButton* cancel_;
  ui::MaterialButton* connectNow_;
};

}  // namespace orv::entry
