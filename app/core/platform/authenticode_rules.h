// What both platforms' Authenticode checks agree on: whose signature counts, and the texts
// a refusal is reported with. No Qt here, so the Windows-only check builds without it.
#pragma once

#include <string_view>

namespace orv::authenticode {

// Microsoft signs its installers as "Microsoft Corporation" in both the organisation and the
// common name. The name alone proves nothing: it only counts after the chain to a trusted root
// was verified, which is what refuses a self-made certificate with the same name.
inline constexpr std::string_view kMicrosoftName = "Microsoft Corporation";

inline bool isMicrosoftSigner(std::string_view organization, std::string_view commonName) {
  return organization == kMicrosoftName && commonName == kMicrosoftName;
}

// Refusal reasons; they end up in a status line the student sees, so they are Indonesian.
inline constexpr std::string_view kReasonUnreadable = "berkas tidak dapat dibaca";
inline constexpr std::string_view kReasonNoSignature = "berkas tidak memiliki tanda tangan digital";
inline constexpr std::string_view kReasonBadDigest =
    "isi berkas tidak cocok dengan tanda tangannya";
inline constexpr std::string_view kReasonUntrustedChain =
    "sertifikat penanda tangan tidak berasal dari akar tepercaya";
inline constexpr std::string_view kReasonExpired = "sertifikat penanda tangan kedaluwarsa";
inline constexpr std::string_view kReasonInvalid = "tanda tangan digital tidak valid";
inline constexpr std::string_view kReasonNotMicrosoft = "penanda tangan bukan Microsoft";
inline constexpr std::string_view kReasonNotMicrosoftRoot =
    "rantai sertifikat tidak berakhir di akar Microsoft";
inline constexpr std::string_view kReasonNoPin = "build ini tidak menetapkan penerbit tepercaya";
inline constexpr std::string_view kReasonNotPinned = "penanda tangan bukan penerbit tepercaya";
inline constexpr std::string_view kReasonManySigners =
    "berkas memuat tanda tangan dari lebih dari satu penerbit";
inline constexpr std::string_view kReasonNoRoots = "build ini tidak memercayai sertifikat apa pun";
inline constexpr std::string_view kReasonToolMissing =
    "pemeriksa tanda tangan tidak dapat dijalankan";

}  // namespace orv::authenticode
