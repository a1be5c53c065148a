// Authenticode checks of downloaded programs and scripts before anything starts them.
// Windows: the system's trust verification; Linux: osslsigncode against a bundle of trusted
// code-signing roots fixed at build time (none by default, so every file is refused).
#pragma once

#include <qcorotask.h>
#include <QString>
#include <memory>

namespace orv {

struct SignatureCheck {
  bool valid = false;
  QString signer;      // the signer certificate's subject common name, when one was read
  QString thumbprint;  // SHA-1 of the signer certificate, upper-case hex, when one was read
  QString reason;      // why the file was refused; empty when valid
};

class SignatureVerifier {
 public:
  virtual ~SignatureVerifier() = default;
  // Never fails towards the caller: an unreadable file or a missing tool is an invalid result.
  virtual QCoro::Task<SignatureCheck> verify(QString path) = 0;
};

struct AppConfig;

// The verifier of this platform, with the trusted roots of the build.
std::unique_ptr<SignatureVerifier> makePlatformSignatureVerifier(const AppConfig& config);

}  // namespace orv
