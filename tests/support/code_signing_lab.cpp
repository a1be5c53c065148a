#include "tests/support/code_signing_lab.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace orv::test {

namespace {
const char* kExtensions =
    "[root]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
    "subjectKeyIdentifier=hash\n"
    "[leaf]\nbasicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
    "extendedKeyUsage=codeSigning\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n";
}

CodeSigningLab::CodeSigningLab(QString dir) : dir_(std::move(dir)) {
  QFile ext(dir_ + "/extensions.cnf");
  if (!ext.open(QIODevice::WriteOnly) || ext.write(kExtensions) < 0) {
    error_ = "cannot write " + ext.fileName();
    return;
  }
  ext.close();
  run("openssl",
      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir_ + "/root_ca.key", "-out",
       rootsFile(), "-days", "3", "-subj", "/CN=Throwaway Test Root", "-addext",
       "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

bool CodeSigningLab::run(const QString& program, const QStringList& arguments) {
  if (!error_.isEmpty()) return false;
  if (QStandardPaths::findExecutable(program).isEmpty()) {
    error_ = program + " is not installed";
    return false;
  }
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, arguments);
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    error_ = program + " " + arguments.join(' ') + " failed: " + QString::fromUtf8(p.readAll());
    return false;
  }
  return true;
}

QString CodeSigningLab::buildProgram(const QString& name, qint64 minimumSize,
                                     const QString& mainBody, const QString& productName) {
  const QString source = dir_ + "/" + name + ".c";
  const QString out = dir_ + "/" + name;
  QFile c(source);
  if (!c.open(QIODevice::WriteOnly)) return {};
  c.write(("#include <windows.h>\nint main(int argc, char** argv) {\n" +
           (mainBody.isEmpty() ? QString("  return 0;\n") : mainBody) + "}\n")
              .toUtf8());
  c.close();
  QStringList inputs{source};
  if (!productName.isEmpty()) {
    const QString rc = dir_ + "/" + name + ".rc";
    const QString object = dir_ + "/" + name + ".res.o";
    QFile script(rc);
    if (!script.open(QIODevice::WriteOnly)) return {};
    QString quoted = productName;
    quoted.replace('"', "\"\"");  // the resource compiler's escape for a quote
    script.write(
        QString("1 VERSIONINFO\n"
                "FILEVERSION 1,3,0,0\nPRODUCTVERSION 1,3,0,0\nFILEOS 0x40004\nFILETYPE 0x1\n"
                "BEGIN\n"
                "  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK \"040904b0\"\n    BEGIN\n"
                "      VALUE \"CompanyName\", \"Throwaway Test Publisher\"\n"
                "      VALUE \"FileDescription\", \"Test setup program\"\n"
                "      VALUE \"ProductName\", \"%1\"\n"
                "    END\n  END\n"
                "  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", 0x409, 1200\n  END\n"
                "END\n")
            .arg(quoted)
            .toUtf8());
    script.close();
    if (!run("x86_64-w64-mingw32-windres", {"-O", "coff", "-i", rc, "-o", object})) return {};
    inputs << object;
  }
  if (!run("x86_64-w64-mingw32-gcc",
           QStringList{"-O1", "-s", "-static"} + inputs + QStringList{"-o", out}))
    return {};
  QFile exe(out);
  if (exe.size() < minimumSize) {
    if (!exe.open(QIODevice::Append)) return {};
    exe.write(QByteArray(minimumSize - exe.size(), '\0'));
  }
  return out;
}

QString CodeSigningLab::issueCertificate(const QString& name, const QString& subject) {
  const QString base = dir_ + "/" + name;
  if (!run("openssl", {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", base + ".key", "-out",
                       base + ".csr", "-subj", subject}))
    return {};
  if (!run("openssl", {"x509", "-req", "-in", base + ".csr", "-CA", rootsFile(), "-CAkey",
                       dir_ + "/root_ca.key", "-CAcreateserial", "-out", base + ".pem", "-days",
                       "3", "-extfile", dir_ + "/extensions.cnf", "-extensions", "leaf"}))
    return {};
  return base;
}

QString CodeSigningLab::selfSignedCertificate(const QString& name, const QString& subject) {
  const QString base = dir_ + "/" + name;
  if (!run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", base + ".key",
                       "-out", base + ".pem", "-days", "3", "-subj", subject, "-addext",
                       "extendedKeyUsage=codeSigning"}))
    return {};
  return base;
}

bool CodeSigningLab::sign(const QString& program, const QString& certificate,
                          const QString& output) {
  QFile::remove(output);
  return run("osslsigncode", {"sign", "-certs", certificate + ".pem", "-key", certificate + ".key",
                              "-in", program, "-out", output});
}

}  // namespace orv::test
