// The Windows build's verifier: the system's trust verification plus the signer's identity.
#ifdef _WIN32

#include <QFileInfo>
#include <QString>

#include "app/core/app_config.h"
#include "app/core/platform/authenticode_rules.h"
#include "app/core/platform/authenticode_win32.h"
#include "app/core/platform/signature_verifier.h"

namespace orv {

namespace {

QString qs(std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); }

class WindowsSignatureVerifier final : public SignatureVerifier {
 public:
  QCoro::Task<SignatureCheck> verify(QString path) override {
    const std::wstring native =
        QFileInfo(path).absoluteFilePath().replace(u'/', u'\\').toStdWString();
    const authenticode::Win32TrustResult trust = authenticode::verifyFileTrust(native);
    SignatureCheck check;
    check.signer = qs(trust.commonName);
    check.thumbprint = qs(trust.thumbprint);
    if (!trust.trusted) {
      check.reason = qs(trust.reason);
    } else if (!authenticode::isMicrosoftSigner(trust.organization, trust.commonName)) {
      check.reason = qs(authenticode::kReasonNotMicrosoft) + " (" + check.signer + ")";
    } else {
      check.valid = true;
    }
    co_return check;
  }
};

}  // namespace

std::unique_ptr<SignatureVerifier> makePlatformSignatureVerifier(const AppConfig&) {
  return std::make_unique<WindowsSignatureVerifier>();
}

}  // namespace orv

#endif  // _WIN32
