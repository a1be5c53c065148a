// A salted, slow digest of an exam's exit code, so that files the student can read never
// hold the code itself. Text form: "pbkdf2-sha256$<iterations>$<base64 salt>$<base64 key>".
#pragma once

#include <QString>

namespace orv {

inline constexpr int kExitCodeDigestIterations = 120000;

// PBKDF2-HMAC-SHA-256 of the upper-cased code with a fresh random 16-byte salt.
QString makeExitCodeDigest(const QString& exitCode, int iterations = kExitCodeDigestIterations);

// True when the upper-cased `enteredCode` gives `digest`. A malformed digest, or one with an
// iteration count outside 100,000 to 2,000,000, verifies nothing.
bool verifyExitCodeDigest(const QString& enteredCode, const QString& digest);

}  // namespace orv
