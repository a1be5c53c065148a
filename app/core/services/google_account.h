// What the screens need of the Google account service: the published sign-in status, its
// change signal, a refresh and a sign-out.
#pragma once

#include <qcorotask.h>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

namespace orv {

class WebView;

struct GoogleAccountStatus {
  bool signedIn = false;
  std::optional<QString> email;  // lower case, when known
  std::optional<QDateTime> updatedAt;
};

class GoogleAccount : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  virtual GoogleAccountStatus status() const = 0;
  // Checks the shared browser environment and publishes the result; `controller`, a view
  // showing a page of that environment, lets it read the address from the page. Never fails.
  virtual QCoro::Task<GoogleAccountStatus> refreshAuthState(WebView* controller = nullptr) = 0;
  // Clears the controller's page storage and every cookie of the environment, and has every
  // site's storage of the profile deleted at the next start. True when the engine's own store
  // confirmed the cookies gone (or there is no environment, so nothing to delete); false when
  // it did not in time, and then the published status is what the store still holds.
  virtual QCoro::Task<bool> logoutAndClearSession(WebView* controller = nullptr) = 0;

 signals:
  void statusChanged(const orv::GoogleAccountStatus& status);
};

// A stand-in for screens tested without a browser environment: nobody is ever signed in.
class SignedOutGoogleAccount final : public GoogleAccount {
  Q_OBJECT
 public:
  using GoogleAccount::GoogleAccount;

  GoogleAccountStatus status() const override { return {}; }
  QCoro::Task<GoogleAccountStatus> refreshAuthState(WebView* = nullptr) override {
    ++refreshes_;
    co_return GoogleAccountStatus{};
  }
  QCoro::Task<bool> logoutAndClearSession(WebView* = nullptr) override { co_return true; }
  int refreshes() const { return refreshes_; }

 private:
  int refreshes_ = 0;
};

}  // namespace orv
