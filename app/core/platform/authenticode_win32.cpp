#include "app/core/platform/authenticode_win32.h"

#ifdef _WIN32

// clang-format off
#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>
// clang-format on

#include <cstdio>

#include "app/core/platform/authenticode_rules.h"

namespace orv::authenticode {

namespace {

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string attribute(PCCERT_CONTEXT cert, const char* oid) {
  const DWORD n =
      CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(oid), nullptr, 0);
  if (n <= 1) return {};
  std::wstring text(n, L'\0');
  CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(oid), text.data(), n);
  text.resize(n - 1);  // the count includes the terminating zero
  return utf8(text);
}

std::string sha1Thumbprint(PCCERT_CONTEXT cert) {
  BYTE hash[20];
  DWORD size = sizeof hash;
  if (!CertGetCertificateContextProperty(cert, CERT_SHA1_HASH_PROP_ID, hash, &size)) return {};
  std::string out;
  char digits[3];
  for (DWORD i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", unsigned(hash[i]));
    out += digits;
  }
  return out;
}

std::string reasonFor(LONG status) {
  switch (status) {
    case TRUST_E_NOSIGNATURE:
    case TRUST_E_SUBJECT_FORM_UNKNOWN:
    case TRUST_E_PROVIDER_UNKNOWN:
      return std::string(kReasonNoSignature);
    case TRUST_E_BAD_DIGEST:
      return std::string(kReasonBadDigest);
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING:
    case TRUST_E_EXPLICIT_DISTRUST:
    case CERT_E_UNTRUSTEDTESTROOT:
      return std::string(kReasonUntrustedChain);
    case CERT_E_EXPIRED:
      return std::string(kReasonExpired);
    default: {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
      return std::string(kReasonInvalid) + " (" + code + ")";
    }
  }
}

}  // namespace

Win32TrustResult verifyFileTrust(const std::wstring& path) {
  Win32TrustResult result;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    result.reason = kReasonUnreadable;
    return result;
  }

  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = path.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  // No online revocation fetch: a lab network that reaches only the school's server would
  // otherwise refuse every installer it serves.
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID policy = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);

  if (status == ERROR_SUCCESS) {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* signer =
        provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* leaf = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    if (leaf && leaf->pCert) {
      result.trusted = true;
      result.commonName = attribute(leaf->pCert, szOID_COMMON_NAME);
      result.organization = attribute(leaf->pCert, szOID_ORGANIZATION_NAME);
      result.thumbprint = sha1Thumbprint(leaf->pCert);
      // WinVerifyTrust accepts any root the machine trusts; this asks for Microsoft's own.
      CERT_CHAIN_POLICY_PARA para{};
      para.cbSize = sizeof para;
      CERT_CHAIN_POLICY_STATUS policyStatus{};
      policyStatus.cbSize = sizeof policyStatus;
      result.microsoftRoot =
          signer->pChainContext &&
          CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_MICROSOFT_ROOT, signer->pChainContext,
                                           &para, &policyStatus) &&
          policyStatus.dwError == 0;
    } else {
      result.reason = kReasonInvalid;
    }
  } else {
    result.reason = reasonFor(status);
  }

  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);
  return result;
}

}  // namespace orv::authenticode

#endif  // _WIN32
