// The Windows trust verification of one file (WinVerifyTrust, Authenticode policy) and the
// signer certificate it chained. Plain C++ and Win32, so it also builds without Qt.
#pragma once

#include <string>

namespace orv::authenticode {

struct Win32TrustResult {
  bool trusted = false;        // the system verified the signature and its chain
  std::string commonName;      // UTF-8, of the signer certificate
  std::string organization;    // UTF-8, of the signer certificate
  std::string thumbprint;      // SHA-1, upper-case hex
  bool microsoftRoot = false;  // the chain ends in one of Microsoft's own roots
  std::string reason;          // empty when trusted
};

#ifdef _WIN32
Win32TrustResult verifyFileTrust(const std::wstring& path);
#endif

}  // namespace orv::authenticode
