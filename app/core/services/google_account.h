// What the screens need of the Google account service: the published sign-in status, its
// change signal, a refresh and a sign-out.
#pragma once

#include <qcorotask.h>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

namespace orv {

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
  // Checks the shared browser environment and publishes the result. Never fails.
  virtual QCoro::Task<GoogleAccountStatus> refreshAuthState() = 0;
  virtual QCoro::Task<> logoutAndClearSession() = 0;

 signals:
  void statusChanged(const orv::GoogleAccountStatus& status);
};

// Used until the Google account service exists: nobody is ever signed in.
class SignedOutGoogleAccount final : public GoogleAccount {
  Q_OBJECT
 public:
  using GoogleAccount::GoogleAccount;

  GoogleAccountStatus status() const override { return {}; }
  QCoro::Task<GoogleAccountStatus> refreshAuthState() override {
    ++refreshes_;
    co_return GoogleAccountStatus{};
  }
  QCoro::Task<> logoutAndClearSession() override { co_return; }
  int refreshes() const { return refreshes_; }

 private:
  int refreshes_ = 0;
};

}  // namespace orv
