// Authenticode checks of downloaded programs and scripts before anything starts them.
// Windows: the system's trust verification; Linux: osslsigncode against a bundle of trusted
// code-signing roots fixed at build time (none by default, so every file is refused).
#pragma once

#include <qcorotask.h>
#include <QString>
#include <memory>
#include <optional>

namespace orv {

// What the verification found. `valid` says only that the signature and its chain hold; whose
// signature is acceptable is up to the rule of the use (below).
struct SignatureCheck {
  bool valid = false;
  QString signer;        // the signer certificate's subject common name, when one was read
  QString organization;  // the signer certificate's organisation, when one was read
  QString thumbprint;    // SHA-1 of the signer certificate, upper-case hex, when one was read
  // Windows: the chain ends in one of Microsoft's own roots; Linux: in the build's bundle,
  // which holds only the roots the build chose to trust.
  bool microsoftRoot = false;
  // Every signature of the file (nested ones too) has the same signer as the first.
  bool oneSigner = true;
  QString reason;  // why the signature does not hold; empty when valid
};

class SignatureVerifier {
 public:
  virtual ~SignatureVerifier() = default;
  // Never fails towards the caller: an unreadable file or a missing tool is an invalid result.
  virtual QCoro::Task<SignatureCheck> verify(QString path) = 0;
};

// The rules of the two uses; each gives the refusal's text, or nothing when the file passes.
// A runtime installer: Microsoft's own signature, under a Microsoft root, on every signature.
std::optional<QString> runtimeInstallerRefusal(const SignatureCheck& check);
// What the school publishes (the update's setup program, the fallback script): a valid chain
// and the signer thumbprint pinned by the build. No name rule: the pin is the identity.
std::optional<QString> pinnedPublisherRefusal(const SignatureCheck& check,
                                              const QString& pinnedThumbprint);
// Case and blanks do not matter in a thumbprint ("ab 12 ..." as certificate viewers show it).
QString normalisedThumbprint(QString thumbprint);

struct AppConfig;

// The verifier of this platform, with the trusted roots of the build.
std::unique_ptr<SignatureVerifier> makePlatformSignatureVerifier(const AppConfig& config);

}  // namespace orv
