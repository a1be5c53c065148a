// The short floating notice at the bottom of the window: white text on dark navy for
// information, dark red for failures (green for a confirmation). It fades in, stays for its
// time and fades out, then deletes itself. It never takes clicks or focus.
#pragma once

#include <QWidget>
#include <chrono>
#include <optional>

#include "app/views/ui/icons.h"

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace orv::ui {

enum class NoticeKind { Info, Failure, Success };

QColor noticeColor(NoticeKind kind);

class Notice : public QWidget {
  Q_OBJECT
 public:
  Notice(const QString& text, QColor background, std::optional<Icon> icon = std::nullopt,
         QWidget* parent = nullptr);

  QString text() const { return text_; }
  QColor background() const { return background_; }

  // Shows the notice for `duration` (fade-in included), then fades it out and deletes it.
  void start(std::chrono::milliseconds duration);
  // Removes it at once (a newer notice replaces it).
  void dismiss();

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 signals:
  void finished();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void fadeOut();
  QRect textRect(int width) const;

  QString text_;
  QColor background_;
  std::optional<Icon> icon_;
  QGraphicsOpacityEffect* opacity_;
  QPropertyAnimation* fade_ = nullptr;
  bool ending_ = false;
};

}  // namespace orv::ui
