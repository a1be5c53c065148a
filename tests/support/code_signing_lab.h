// Throwaway code-signing material made at test time: a root CA that only the test trusts,
// leaf certificates under any name, self-signed certificates, and real PE programs built with
// the MinGW toolchain and signed with osslsigncode. Nothing here is ever trusted by a product
// build.
#pragma once

#include <QString>
#include <QStringList>

namespace orv::test {

class CodeSigningLab {
 public:
  // Makes the root CA in `dir` (which must exist). ok() tells whether every tool was found.
  explicit CodeSigningLab(QString dir);

  bool ok() const { return error_.isEmpty(); }
  QString error() const { return error_; }
  QString rootsFile() const { return dir_ + "/root_ca.pem"; }

  // A Windows program that returns 0 (or the C `mainBody` given), padded with trailing bytes
  // to at least `minimumSize`; with a `productName`, it carries a version resource (made with
  // windres) naming that product. Returns its path, or "" on failure (see error()).
  QString buildProgram(const QString& name, qint64 minimumSize = 0, const QString& mainBody = {},
                       const QString& productName = {});
  // A code-signing certificate under `subject` ("/O=.../CN=...") issued by the root, or
  // self-signed. Returns the base path of its .pem and .key.
  QString issueCertificate(const QString& name, const QString& subject);
  QString selfSignedCertificate(const QString& name, const QString& subject);
  // Signs `program` with `certificate` (a base path from above) into `output`.
  bool sign(const QString& program, const QString& certificate, const QString& output);

 private:
  bool run(const QString& program, const QStringList& arguments);

  QString dir_;
  QString error_;
};

}  // namespace orv::test
