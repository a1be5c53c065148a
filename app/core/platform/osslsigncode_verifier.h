// The Linux build's Authenticode check: `osslsigncode verify` against a bundle of trusted
// code-signing roots, run by its absolute path with an argument list (no shell); the signer's
// thumbprint comes from the signature osslsigncode extracts. Without a bundle every file is
// refused, so a build that names no roots can never start a downloaded program.
#pragma once

#include <chrono>

#include "app/core/platform/signature_verifier.h"

namespace orv {

class OsslsigncodeVerifier final : public SignatureVerifier {
 public:
  // `program`: the absolute path of osslsigncode; anything else refuses every file.
  OsslsigncodeVerifier(QString trustedRootsFile, QString program,
                       std::chrono::milliseconds timeout = std::chrono::seconds(60));
  QCoro::Task<SignatureCheck> verify(QString path) override;

 private:
  QString roots_;
  QString program_;
  std::chrono::milliseconds timeout_;
};

}  // namespace orv
