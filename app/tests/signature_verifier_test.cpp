#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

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
    delete lab_;
    delete dir_;
  }
  void SetUp() override { ASSERT_TRUE(lab_->ok()) << qPrintable(lab_->error()); }

  static QString file(const QString& name) { return dir_->file(name); }
  static SignatureCheck check(SignatureVerifier& v, const QString& path) {
    return test::runTask(v.verify(path));
  }

  static test::TempDir* dir_;
  static test::CodeSigningLab* lab_;
};
test::TempDir* SignatureFiles::dir_ = nullptr;
test::CodeSigningLab* SignatureFiles::lab_ = nullptr;

struct SignatureCase {
  const char* file;
  bool valid;
  std::string_view reason;  // the start of the refusal text
  const char* signer;
};

TEST_F(SignatureFiles, OnlyAMicrosoftSignatureChainedToATrustedRootPasses) {
  const SignatureCase cases[] = {
      {"microsoft.exe", true, "", "Microsoft Corporation"},
      {"plain.exe", false, authenticode::kReasonNoSignature, ""},
      {"contoso.exe", false, authenticode::kReasonNotMicrosoft, "Contoso Ltd"},
      {"name_only.exe", false, authenticode::kReasonNotMicrosoft, "Microsoft Corporation"},
      {"impostor.exe", false, authenticode::kReasonUntrustedChain, ""},
      {"tampered.exe", false, authenticode::kReasonBadDigest, ""},
      {"truncated.exe", false, "", ""},
      {"missing.exe", false, authenticode::kReasonUnreadable, ""},
  };
  OsslsigncodeVerifier verifier(lab_->rootsFile());
  for (const SignatureCase& c : cases) {
    SCOPED_TRACE(c.file);
    const SignatureCheck r = check(verifier, file(c.file));
    EXPECT_EQ(r.valid, c.valid);
    EXPECT_EQ(r.reason.isEmpty(), c.valid) << qPrintable(r.reason);
    if (!c.reason.empty()) EXPECT_TRUE(r.reason.startsWith(qs(c.reason))) << qPrintable(r.reason);
    EXPECT_EQ(r.signer, QString(c.signer));
  }
}

TEST_F(SignatureFiles, WithoutTrustedRootsOrToolEveryFileIsRefused) {
  OsslsigncodeVerifier noRoots{QString()};
  EXPECT_EQ(check(noRoots, file("microsoft.exe")).reason, qs(authenticode::kReasonNoRoots));

  OsslsigncodeVerifier noTool(lab_->rootsFile(), dir_->file("no-such-osslsigncode"));
  EXPECT_EQ(check(noTool, file("microsoft.exe")).reason, qs(authenticode::kReasonToolMissing));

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
