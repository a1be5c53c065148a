// The siren screen over everything (dialogs included): it sounds the siren, flashes red and
// near-black, names the violation and counts five seconds down, then stops the siren and
// closes itself. The student cannot close it earlier.
#pragma once

#include <qcorotask.h>
#include <QTimer>
#include <QWidget>
#include <chrono>

class QLabel;

namespace orv {

class AudioService;

class AlarmOverlay : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCycles = 5;

  AlarmOverlay(QString headline, QString message, QString alarmText, AudioService& audio,
               std::chrono::milliseconds tick = std::chrono::seconds(1),
               std::chrono::milliseconds flash = std::chrono::milliseconds(300),
               QWidget* parent = nullptr);
  ~AlarmOverlay() override;

  int remainingCycles() const { return remaining_; }
  bool flashPhase() const { return flashPhase_; }
  QColor backgroundColor() const;
  QString sirenLine() const;
  QString headline() const { return headline_; }
  QString message() const { return message_; }

 signals:
  void finished();

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Escape and the back keys go nowhere.
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void _onTick();
  QCoro::Task<> _finishAlarmCycle();
  void _refresh();

  QString headline_;
  QString message_;
  QString alarmText_;
  AudioService& audio_;
  int remaining_ = kCycles;
  bool flashPhase_ = true;
  bool finishing_ = false;
  QTimer countdown_;
  QTimer flashTimer_;
  QLabel* sirenLabel_ = nullptr;
};

}  // namespace orv
