#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>

#include "app/core/app_config.h"
#include "app/core/platform/authenticode_rules.h"
#include "app/core/platform/osslsigncode_verifier.h"
#include "tests/support/code_signing_lab.h"
#include "tests/support/qt_print.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

namespace orv {
namespace {

QString qs(std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); }

// One set of programs for the whole suite: building and signing them takes a few seconds.
class SignatureFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    lab_ = new test::CodeSigningLab(dir_->path());
    const QString program = lab_->buildProgram("plain.exe", 200'000);
    const QString microsoft =
        lab_->issueCertificate("ms", "/C=US/O=Microsoft Corporation/CN=Microsoft Corporation");
    const QString contoso = lab_->issueCertificate("contoso", "/O=Contoso Ltd/CN=Contoso Ltd");
    const QString nameOnly =
        lab_->issueCertificate("name_only", "/O=Contoso Ltd/CN=Microsoft Corporation");
    const QString impostor = lab_->selfSignedCertificate(
        "impostor", "/O=Microsoft Corporation/CN=Microsoft Corporation");
    school_ = new QString(lab_->issueCertificate("school", "/O=SMA Orvanel/CN=SMA Orvanel"));
    lab_->sign(program, *school_, file("school.exe"));
    lab_->sign(program, microsoft, file("microsoft.exe"));
    lab_->sign(program, contoso, file("contoso.exe"));
    lab_->sign(program, nameOnly, file("name_only.exe"));
    lab_->sign(program, impostor, file("impostor.exe"));

    QByteArray signedBytes = test::readFile(file("microsoft.exe"));
    QByteArray tampered = signedBytes;
    tampered[1000] = char(tampered[1000] ^ 0x5a);
    test::writeFile(file("tampered.exe"), tampered);
    test::writeFile(file("truncated.exe"), signedBytes.left(signedBytes.size() / 2));
  }
  static void TearDownTestSuite() {
    delete school_;
    delete lab_;
    delete dir_;
  }
  void SetUp() override { ASSERT_TRUE(lab_->ok()) << qPrintable(lab_->error()); }

  static QString file(const QString& name) { return dir_->file(name); }
  static SignatureCheck check(SignatureVerifier& v, const QString& path) {
    return test::runTask(v.verify(path));
  }

  // The SHA-1 thumbprint of a certificate the lab issued, as certificate viewers show it.
  static QString thumbprintOf(const QString& certificate) {
    const auto certs = QSslCertificate::fromPath(certificate + ".pem");
    return certs.isEmpty()
               ? QString()
               : QString::fromLatin1(certs.first().digest(QCryptographicHash::Sha1).toHex());
  }
  static QString osslsigncode() { return AppConfig::fromBuildSettings().osslsigncodeProgram; }

  static test::TempDir* dir_;
  static test::CodeSigningLab* lab_;
  static QString* school_;
};
test::TempDir* SignatureFiles::dir_ = nullptr;
test::CodeSigningLab* SignatureFiles::lab_ = nullptr;
QString* SignatureFiles::school_ = nullptr;

struct SignatureCase {
  const char* file;
  bool chainValid;
  std::string_view runtimeRefusal;  // the start of the refusal text; empty: accepted
  const char* signer;
};

TEST_F(SignatureFiles, OnlyAMicrosoftSignatureChainedToATrustedRootRunsAsARuntimeInstaller) {
  const SignatureCase cases[] = {
      {"microsoft.exe", true, "", "Microsoft Corporation"},
      {"plain.exe", false, authenticode::kReasonNoSignature, ""},
      {"contoso.exe", true, authenticode::kReasonNotMicrosoft, "Contoso Ltd"},
      {"school.exe", true, authenticode::kReasonNotMicrosoft, "SMA Orvanel"},
      {"name_only.exe", true, authenticode::kReasonNotMicrosoft, "Microsoft Corporation"},
      {"impostor.exe", false, authenticode::kReasonUntrustedChain, ""},
      {"tampered.exe", false, authenticode::kReasonBadDigest, ""},
      {"truncated.exe", false, authenticode::kReasonNoSignature, ""},
      {"missing.exe", false, authenticode::kReasonUnreadable, ""},
  };
  OsslsigncodeVerifier verifier(lab_->rootsFile(), osslsigncode());
  for (const SignatureCase& c : cases) {
    SCOPED_TRACE(c.file);
    const SignatureCheck r = check(verifier, file(c.file));
    EXPECT_EQ(r.valid, c.chainValid) << qPrintable(r.reason);
    const std::optional<QString> refused = runtimeInstallerRefusal(r);
    EXPECT_EQ(refused.has_value(), !c.runtimeRefusal.empty());
    if (refused) EXPECT_TRUE(refused->startsWith(qs(c.runtimeRefusal))) << qPrintable(*refused);
    EXPECT_EQ(r.signer, QString(c.signer));
  }
}

// The school's own files (the update's setup program, the fallback script) pass on the pinned
// thumbprint alone; the Microsoft name earns nothing there.
TEST_F(SignatureFiles, APublishedFilePassesOnlyWithThePinnedThumbprint) {
  const QString schoolPin = thumbprintOf(*school_);
  ASSERT_EQ(schoolPin.size(), 40);
  const struct {
    const char* name;
    const char* file;
    QString pin;
    std::string_view refusal;  // empty: accepted
  } cases[] = {
      {"pinned signer", "school.exe", schoolPin, ""},
      {"pin in lower case with blanks", "school.exe",
       schoolPin.toLower().replace(QRegularExpression("(..)"), "\\1 "), ""},
      {"another pin", "school.exe", QString(40, 'A'), authenticode::kReasonNotPinned},
      {"no pin in the build", "school.exe", QString(), authenticode::kReasonNoPin},
      {"Microsoft's name, not pinned", "microsoft.exe", schoolPin, authenticode::kReasonNotPinned},
      {"pinned but tampered", "tampered.exe", thumbprintOf(dir_->file("ms")),
       authenticode::kReasonBadDigest},
      {"pinned but unsigned", "plain.exe", schoolPin, authenticode::kReasonNoSignature},
  };
  OsslsigncodeVerifier verifier(lab_->rootsFile(), osslsigncode());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SignatureCheck r = check(verifier, file(c.file));
    const std::optional<QString> refused = pinnedPublisherRefusal(r, c.pin);
    EXPECT_EQ(refused.has_value(), !c.refusal.empty()) << qPrintable(refused.value_or("accepted"));
    if (refused) EXPECT_TRUE(refused->startsWith(qs(c.refusal))) << qPrintable(*refused);
  }
  EXPECT_EQ(check(verifier, file("school.exe")).thumbprint, schoolPin.toUpper());
}

TEST_F(SignatureFiles, WithoutTrustedRootsOrToolEveryFileIsRefused) {
  OsslsigncodeVerifier noRoots(QString(), osslsigncode());
  EXPECT_EQ(check(noRoots, file("microsoft.exe")).reason, qs(authenticode::kReasonNoRoots));

  // A missing program, and a bare name that only PATH could resolve.
  for (const QString& program : {dir_->file("no-such-osslsigncode"), QString("osslsigncode")}) {
    SCOPED_TRACE(program.toStdString());
    OsslsigncodeVerifier noTool(lab_->rootsFile(), program);
    EXPECT_EQ(check(noTool, file("microsoft.exe")).reason, qs(authenticode::kReasonToolMissing));
  }

  // The product's default build setting names no roots.
  AppConfig config;
  const auto platform = makePlatformSignatureVerifier(config);
  EXPECT_FALSE(check(*platform, file("microsoft.exe")).valid);
}

TEST_F(SignatureFiles, OrvctlPrintsTheVerdict) {
  struct {
    const char* file;
    int exitCode;
    QString firstLine;
  } cases[] = {
      {"microsoft.exe", 0, "valid: Microsoft Corporation"},
      {"contoso.exe", 1, "invalid: " + qs(authenticode::kReasonNotMicrosoft) + " (Contoso Ltd)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    QProcess orvctl;
    orvctl.start(ORV_ORVCTL, {"verify-signature", file(c.file), "--roots", lab_->rootsFile()});
    ASSERT_TRUE(orvctl.waitForFinished(60000));
    EXPECT_EQ(orvctl.exitCode(), c.exitCode);
    EXPECT_EQ(QString::fromUtf8(orvctl.readAllStandardOutput()).split('\n').value(0), c.firstLine);
  }
}

}  // namespace
}  // namespace orv
