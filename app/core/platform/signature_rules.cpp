#include "app/core/platform/authenticode_rules.h"
#include "app/core/platform/signature_verifier.h"

namespace orv {

namespace {

QString qs(std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); }

}  // namespace

QString normalisedThumbprint(QString thumbprint) {
  return thumbprint.remove(u' ').remove(u':').toUpper();
}

std::optional<QString> runtimeInstallerRefusal(const SignatureCheck& check) {
  if (!check.valid) return check.reason.isEmpty() ? qs(authenticode::kReasonInvalid) : check.reason;
  if (!check.oneSigner) return qs(authenticode::kReasonManySigners);
  if (!authenticode::isMicrosoftSigner(check.organization.toStdString(),
                                       check.signer.toStdString()))
    return qs(authenticode::kReasonNotMicrosoft) + QStringLiteral(" (") + check.signer + u')';
  if (!check.microsoftRoot) return qs(authenticode::kReasonNotMicrosoftRoot);
  return std::nullopt;
}

std::optional<QString> pinnedPublisherRefusal(const SignatureCheck& check,
                                              const QString& pinnedThumbprint) {
  const QString pin = normalisedThumbprint(pinnedThumbprint);
  if (pin.isEmpty()) return qs(authenticode::kReasonNoPin);
  if (!check.valid) return check.reason.isEmpty() ? qs(authenticode::kReasonInvalid) : check.reason;
  if (!check.oneSigner) return qs(authenticode::kReasonManySigners);
  if (normalisedThumbprint(check.thumbprint) != pin)
    return qs(authenticode::kReasonNotPinned) + QStringLiteral(" (") + check.signer + u')';
  return std::nullopt;
}

}  // namespace orv
