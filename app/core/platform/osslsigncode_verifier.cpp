#include "app/core/platform/osslsigncode_verifier.h"

#ifndef _WIN32

#include <qcoroprocess.h>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "app/core/app_config.h"
#include "app/core/platform/authenticode_rules.h"

namespace orv {

namespace {

QString qs(std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); }

SignatureCheck refused(std::string_view reason) {
  SignatureCheck check;
  check.reason = qs(reason);
  return check;
}

struct Subject {
  QString commonName;
  QString organization;
  bool ambiguous = false;  // an attribute given twice: which one is meant cannot be told
};

// osslsigncode prints subjects in OpenSSL's one-line form: /C=US/O=Name/CN=Name.
Subject parseSubject(const QString& line) {
  Subject s;
  int cn = 0, o = 0;
  static const QRegularExpression attr(QStringLiteral("/([A-Za-z0-9.]+)=([^/]*)"));
  for (auto it = attr.globalMatch(line); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(1) == u"CN") {
      s.commonName = m.captured(2).trimmed();
      ++cn;
    } else if (m.captured(1) == u"O") {
      s.organization = m.captured(2).trimmed();
      ++o;
    }
  }
  s.ambiguous = cn > 1 || o > 1;
  return s;
}

// The leaf of each signature: the first subject after each "Signer's certificate:" heading.
QList<Subject> signerSubjects(const QStringList& lines) {
  QList<Subject> out;
  bool inSignerBlock = false;
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.startsWith(u"Signer's certificate:")) {
      inSignerBlock = true;
    } else if (inSignerBlock && line.startsWith(u"Subject:")) {
      out << parseSubject(line.mid(8).trimmed());
      inSignerBlock = false;
    }
  }
  return out;
}

std::string_view failureReason(const QString& output) {
  if (output.contains(u"No signature found")) return authenticode::kReasonNoSignature;
  if (output.contains(u"MISMATCH")) return authenticode::kReasonBadDigest;
  if (output.contains(u"Failed to open file") || output.contains(u"unsupported input file"))
    return authenticode::kReasonUnreadable;
  if (output.contains(u"certificate has expired")) return authenticode::kReasonExpired;
  if (output.contains(u"Signature verification: failed"))
    return authenticode::kReasonUntrustedChain;
  return authenticode::kReasonInvalid;
}

}  // namespace

OsslsigncodeVerifier::OsslsigncodeVerifier(QString trustedRootsFile, QString program,
                                           std::chrono::milliseconds timeout)
    : roots_(std::move(trustedRootsFile)), program_(std::move(program)), timeout_(timeout) {}

QCoro::Task<SignatureCheck> OsslsigncodeVerifier::verify(QString path) {
  if (roots_.isEmpty() || !QFileInfo(roots_).isReadable())
    co_return refused(authenticode::kReasonNoRoots);
  const QFileInfo file(path);
  if (!file.isFile() || !file.isReadable()) co_return refused(authenticode::kReasonUnreadable);

  // Resolved first: a program that cannot start would only be noticed after QCoro's
  // start-up wait, and a relative name must never be taken from the working folder.
  const QString program = QStandardPaths::findExecutable(program_);
  if (program.isEmpty()) co_return refused(authenticode::kReasonToolMissing);

  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  // Timestamps must chain to the same roots: nothing from the system's store is trusted.
  // No CRL fetching, as on Windows: a lab network may reach only the school's server.
  const QStringList arguments{"verify",  "-in",        file.absoluteFilePath(),
                              "-CAfile", roots_,       "-TSA-CAfile",
                              roots_,    "-ignore-cdp"};
  auto running = qCoro(process);
  auto starting = running.start(program, arguments);
  const bool started = co_await starting;
  if (!started) co_return refused(authenticode::kReasonToolMissing);
  auto finishing = running.waitForFinished(timeout_);
  const bool finished = co_await finishing;
  if (!finished) {
    process.kill();
    process.waitForFinished(1000);
    co_return refused(authenticode::kReasonToolMissing);
  }
  const QString output = QString::fromUtf8(process.readAll());
  const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
                  output.contains(u"Signature verification: ok");
  if (!ok) co_return refused(failureReason(output));

  const QList<Subject> signers = signerSubjects(output.split(u'\n'));
  if (signers.isEmpty()) co_return refused(authenticode::kReasonInvalid);
  SignatureCheck check;
  check.signer = signers.first().commonName;
  for (const Subject& s : signers) {
    if (s.ambiguous || !authenticode::isMicrosoftSigner(s.organization.toStdString(),
                                                        s.commonName.toStdString())) {
      check.reason = qs(authenticode::kReasonNotMicrosoft) + " (" + s.commonName + ")";
      check.signer = s.commonName;
      co_return check;
    }
  }
  check.valid = true;
  co_return check;
}

std::unique_ptr<SignatureVerifier> makePlatformSignatureVerifier(const AppConfig& config) {
  return std::make_unique<OsslsigncodeVerifier>(config.codeSigningRootsFile);
}

}  // namespace orv

#endif  // !_WIN32
