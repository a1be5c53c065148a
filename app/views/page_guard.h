// What the exam and login screens do when their page asks for files or a script dialog. A
// file choice is always refused by the web view; the guard tells the student with the
// screen's notice and writes the attempt to the activity log. Script dialogs are drawn in
// the screen's overlay stack and closed (declined) when the screen goes.
#pragma once

#include <qcorotask.h>
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

namespace orv {

class ActivityLogger;
class WebView;

namespace ui {
class ScriptDialog;
}

class PageGuard : public QObject {
  Q_OBJECT
 public:
  static inline const QString kUploadRefusedText =
      QStringLiteral("Unggah berkas tidak diizinkan selama ujian.");

  // `screen` shows the notices and dialogs; `start` runs what the guard starts without
  // waiting (the screen's own runner); `activity` may be none.
  PageGuard(QWidget& screen, ActivityLogger* activity, std::function<void(QCoro::Task<>)> start);
  ~PageGuard() override;

  void watch(WebView& view);
  // Declines and closes every script dialog still open.
  void closeDialogs();

 private:
  void _refuseFileChoice(const QUrl& pageUrl);

  QPointer<QWidget> screen_;
  ActivityLogger* activity_;
  std::function<void(QCoro::Task<>)> start_;
  std::vector<QPointer<ui::ScriptDialog>> dialogs_;
};

}  // namespace orv
