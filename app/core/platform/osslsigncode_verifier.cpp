#include "app/core/platform/osslsigncode_verifier.h"

#ifndef _WIN32

#include <qcoroprocess.h>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>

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
  QString serial;          // upper-case hex without leading zeros
  bool ambiguous = false;  // an attribute given twice: which one is meant cannot be told
  bool operator==(const Subject&) const = default;
};

QString plainSerial(QString hex) {
  hex = hex.remove(u':').trimmed().toUpper();
  while (hex.size() > 1 && hex.startsWith(u'0')) hex.remove(0, 1);
  return hex;
}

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

// The leaf of each signature: the first subject (and its serial) after each
// "Signer's certificate:" heading.
QList<Subject> signerSubjects(const QStringList& lines) {
  QList<Subject> out;
  enum { Outside, Heading, Leaf } state = Outside;
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.startsWith(u"Signer's certificate:")) {
      state = Heading;
    } else if (state == Heading && line.startsWith(u"Subject:")) {
      out << parseSubject(line.mid(8).trimmed());
      state = Leaf;
    } else if (state == Leaf && line.startsWith(u"Serial")) {
      out.last().serial = plainSerial(line.section(u':', 1));
      state = Outside;
    }
  }
  return out;
}

// Just enough DER to find the certificates of a PKCS#7 signature and their serials.
struct Tlv {
  quint8 tag = 0;
  QByteArrayView whole;    // header and content
  QByteArrayView content;  // content only
};

std::optional<Tlv> readTlv(QByteArrayView& rest) {
  if (rest.size() < 2) return std::nullopt;
  const auto* p = reinterpret_cast<const quint8*>(rest.data());
  qsizetype header = 2;
  qsizetype length = p[1];
  if (length & 0x80) {
    const int n = length & 0x7f;
    if (n == 0 || n > 4 || rest.size() < 2 + n) return std::nullopt;
    length = 0;
    for (int i = 0; i < n; ++i) length = (length << 8) | p[2 + i];
    header += n;
  }
  if (length > rest.size() - header) return std::nullopt;
  Tlv tlv{p[0], rest.first(header + length), rest.sliced(header, length)};
  rest = rest.sliced(header + length);
  return tlv;
}

// The SHA-1 thumbprint of the certificate with `serial` among those the signature carries.
QString thumbprintOf(const QByteArray& pkcs7, const QString& serial) {
  QByteArrayView rest(pkcs7);
  // ContentInfo { OID, [0] { SignedData { version, digests, content, [0] certificates ... } } }
  auto info = readTlv(rest);
  if (!info || info->tag != 0x30) return {};
  QByteArrayView in = info->content;
  if (!readTlv(in)) return {};
  auto explicit0 = readTlv(in);
  if (!explicit0 || explicit0->tag != 0xa0) return {};
  QByteArrayView wrapped = explicit0->content;
  auto signedData = readTlv(wrapped);
  if (!signedData || signedData->tag != 0x30) return {};
  QByteArrayView fields = signedData->content;
  for (int skip = 0; skip < 3; ++skip)
    if (!readTlv(fields)) return {};
  auto certificates = readTlv(fields);
  if (!certificates || certificates->tag != 0xa0) return {};
  QByteArrayView list = certificates->content;
  while (auto certificate = readTlv(list)) {
    QByteArrayView c = certificate->content;
    auto tbs = readTlv(c);
    if (!tbs) break;
    QByteArrayView t = tbs->content;
    auto first = readTlv(t);
    if (first && first->tag == 0xa0) first = readTlv(t);  // the version comes first when given
    if (!first || first->tag != 0x02) continue;
    if (plainSerial(QString::fromLatin1(first->content.toByteArray().toHex())) != serial) continue;
    return QString::fromLatin1(
        QCryptographicHash::hash(certificate->whole, QCryptographicHash::Sha1).toHex().toUpper());
  }
  return {};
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

  // An absolute path only: a name looked up on PATH could be any program the user put there.
  const QFileInfo tool(program_);
  if (!tool.isAbsolute() || !tool.isFile() || !tool.isExecutable())
    co_return refused(authenticode::kReasonToolMissing);
  const QString program = tool.absoluteFilePath();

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
  if (signers.isEmpty() || signers.first().ambiguous)
    co_return refused(authenticode::kReasonInvalid);
  SignatureCheck check;
  check.signer = signers.first().commonName;
  check.organization = signers.first().organization;
  check.oneSigner = std::all_of(signers.begin(), signers.end(),
                                [&](const Subject& s) { return s == signers.first(); });
  // Verified against the build's bundle, which holds only the roots it chose to trust.
  check.microsoftRoot = true;

  QTemporaryDir scratch;
  const QString signature = scratch.filePath(QStringLiteral("signature.der"));
  auto extracting = running.start(
      program, {"extract-signature", "-in", file.absoluteFilePath(), "-out", signature});
  if (!scratch.isValid() || !co_await extracting)
    co_return refused(authenticode::kReasonToolMissing);
  auto extracted = running.waitForFinished(timeout_);
  if (!co_await extracted || process.exitCode() != 0) {
    process.kill();
    co_return refused(authenticode::kReasonInvalid);
  }
  QFile der(signature);
  if (der.open(QIODevice::ReadOnly))
    check.thumbprint = thumbprintOf(der.read(1 << 20), signers.first().serial);
  if (check.thumbprint.isEmpty()) co_return refused(authenticode::kReasonInvalid);
  check.valid = true;
  co_return check;
}

std::unique_ptr<SignatureVerifier> makePlatformSignatureVerifier(const AppConfig& config) {
  return std::make_unique<OsslsigncodeVerifier>(config.codeSigningRootsFile,
                                                config.osslsigncodeProgram);
}

}  // namespace orv

#endif  // !_WIN32
