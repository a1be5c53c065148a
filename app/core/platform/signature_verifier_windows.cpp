// The Windows build's verifier: the system's trust verification plus the signer's identity.
#ifdef _WIN32

#include <QFileInfo>
#include <QString>

#include "app/core/app_config.h"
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
    check.valid = trust.trusted;
    check.signer = qs(trust.commonName);
    check.organization = qs(trust.organization);
    check.thumbprint = qs(trust.thumbprint);
    check.microsoftRoot = trust.microsoftRoot;
    check.reason = qs(trust.reason);
    co_return check;
  }
};

}  // namespace

std::unique_ptr<SignatureVerifier> makePlatformSignatureVerifier(const AppConfig&) {
  return std::make_unique<WindowsSignatureVerifier>();
}

}  // namespace orv

#endif  // _WIN32
