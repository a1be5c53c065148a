// The Linux build's Authenticode check: `osslsigncode verify` against a bundle of trusted
// code-signing roots, run with an argument list (no shell). Without a bundle every file is
// refused, so a build that names no roots can never start a downloaded program.
#pragma once

#include <chrono>

#include "app/core/platform/signature_verifier.h"

namespace orv {

class OsslsigncodeVerifier final : public SignatureVerifier {
 public:
  explicit OsslsigncodeVerifier(QString trustedRootsFile, QString program = "osslsigncode",
                                std::chrono::milliseconds timeout = std::chrono::seconds(60));
  QCoro::Task<SignatureCheck> verify(QString path) override;

 private:
  QString roots_;
  QString program_;
  std::chrono::milliseconds timeout_;
};

}  // namespace orv
