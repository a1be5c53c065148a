// The two acting dialogs of the status panel: the web runtime's status with its install
// button, and the Google account's status with sign-in and sign-out.
#pragma once

#include <qcorotask.h>
#include <QPointer>
#include <QString>
#include <functional>

#include "app/views/ui/dialog_frame.h"

class QLabel;

namespace orv {

class GoogleAccount;
class RuntimeInstaller;
class WebViewRuntimeService;

namespace ui {
class MarkedLabel;
class MaterialButton;
class OverlayStack;
}  // namespace ui

namespace entry {

// The WebView2 dialog's last line when every installer failed.
QString runtimeInstallFailedText();

// "5. Microsoft Edge WebView2": what was found when it opened; the install runs while it stays
// open and its status texts replace the progress line.
class WebViewStatusDialog : public ui::DialogFrame {
  Q_OBJECT
 public:
  WebViewStatusDialog(WebViewRuntimeService& runtime, RuntimeInstaller& installer,
                      QWidget* parent = nullptr);

  ui::MarkedLabel* statusLabel() const { return status_; }
  QLabel* locationLabel() const { return location_; }
  QLabel* progressLabel() const { return progress_; }
  ui::MaterialButton* installButton() const { return install_; }
  bool isInstalling() const { return installing_; }

  QCoro::Task<> _install();

 signals:
  void installFinished(bool ok);

 private:
  void _rebuild();

  WebViewRuntimeService& runtime_;
  RuntimeInstaller& installer_;
  bool available_ = false;
  QString version_;
  bool installing_ = false;
  QString progressText_;
  ui::MarkedLabel* status_ = nullptr;
  QLabel* location_ = nullptr;
  QLabel* progress_ = nullptr;
  ui::MaterialButton* install_ = nullptr;
  QWidget* spinner_ = nullptr;
};

inline constexpr char kResultGoogleLogin[] = "google-login";
inline constexpr char kResultGoogleLogout[] = "google-logout";

// "Status Akun Google (Pra-Ujian)" with the status taken now; results kResultGoogleLogin
// ("Login Google" / "Kelola Akun") and kResultGoogleLogout ("Logout").
ui::DialogFrame* makeGoogleAccountDialog(const GoogleAccount& google);
// "Logout / Hapus Sesi Google?": true for "Hapus Sesi".
ui::DialogFrame* makeGoogleLogoutConfirmDialog();

// The Google account dialog and what its buttons lead to, over the screen of `anchor`.
// `openLogin` opens the Google login screen and answers whether an account is signed in.
QCoro::Task<> runGoogleAccountDialog(QPointer<QWidget> anchor, GoogleAccount& google,
                                     std::function<QCoro::Task<bool>()> openLogin);

}  // namespace entry
}  // namespace orv
