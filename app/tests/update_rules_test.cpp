// The update's pure rules: reading the server's answer, the setup file's validity (also
// through `orvctl check-setup`), and the fallback's PowerShell command line.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QProcess>

#include "app/core/services/update_info.h"
#include "app/core/services/update_service.h"
#include "tests/support/temp_dir.h"

namespace orv {
namespace {

struct ParseCase {
  const char* name;
  const char* json;
  bool ok;
  std::function<void(const UpdateInfo&)> check;
};

TEST(UpdateInfoTest, ReadsTheServerAnswer) {
  const ParseCase cases[] = {
      {"defaults", "{}", true,
       [](const UpdateInfo& i) {
         EXPECT_FALSE(i.hasUpdate);
         EXPECT_EQ(i.latestVersionCode, 206);
         EXPECT_EQ(i.latestVersionName, "2.0.6");
         EXPECT_EQ(i.downloadUrl, "");
         EXPECT_EQ(i.fileSize, "12 MB");
         EXPECT_FALSE(i.fileBytes);
         EXPECT_FALSE(i.sha256);
         EXPECT_EQ(i.releaseNotes, "Pembaruan sistem dan perbaikan kestabilan aplikasi.");
         EXPECT_EQ(i.releasedAt, "");
       }},
      {"has_update only when JSON true", R"({"has_update":"true"})", true,
       [](const UpdateInfo& i) { EXPECT_FALSE(i.hasUpdate); }},
      {"has_update 1 is not true", R"({"has_update":1})", true,
       [](const UpdateInfo& i) { EXPECT_FALSE(i.hasUpdate); }},
      {"full answer",
       R"({"has_update":true,"latest_version_code":232,"latest_version_name":"2.2.12",
           "download_url":"http://h/s.exe","file_size":"1.2 MB","file_bytes":1300000,
           "sha256":"AB ","release_notes":"n","released_at":"2026-12-20"})",
       true,
       [](const UpdateInfo& i) {
         EXPECT_TRUE(i.hasUpdate);
         EXPECT_EQ(i.latestVersionCode, 232);
         EXPECT_EQ(i.latestVersionName, "2.2.12");
         EXPECT_EQ(i.downloadUrl, "http://h/s.exe");
         EXPECT_EQ(i.fileBytes, 1300000);
         EXPECT_EQ(i.sha256, "AB ");
         EXPECT_EQ(i.releasedAt, "2026-12-20");
       }},
      {"text fields take the text form", R"({"latest_version_name":2.5,"file_size":12})", true,
       [](const UpdateInfo& i) {
         EXPECT_EQ(i.latestVersionName, "2.5");
         EXPECT_EQ(i.fileSize, "12");
       }},
      {"file_bytes number is truncated", R"({"file_bytes":1300000.9})", true,
       [](const UpdateInfo& i) { EXPECT_EQ(i.fileBytes, 1300000); }},
      {"file_bytes string counts as missing", R"({"file_bytes":"1300000"})", true,
       [](const UpdateInfo& i) { EXPECT_FALSE(i.fileBytes); }},
      {"version code as a string fails", R"({"latest_version_code":"232"})", false, nullptr},
      {"version code with a fraction fails", R"({"latest_version_code":232.5})", false, nullptr},
      {"version code too large fails", R"({"latest_version_code":99999999999})", false, nullptr},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parseUpdateInfo(Json::parse(c.json));
    ASSERT_EQ(std::holds_alternative<UpdateInfo>(parsed), c.ok);
    if (c.check) c.check(std::get<UpdateInfo>(parsed));
  }
}

QByteArray setupBytes(qint64 size, const QByteArray& start = "MZ") {
  QByteArray b = start;
  b.append(QByteArray(size - start.size(), 'x'));
  return b;
}
QString hexSha(const QByteArray& b) {
  return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
}

struct ValidityCase {
  const char* name;
  std::optional<QByteArray> content;  // nothing: no file
  std::function<std::optional<QString>(const QString& digest)> sha;
  std::optional<SetupRule> broken;
};

TEST(SetupFileTest, ValidityRules) {
  auto same = [](const QString& d) { return std::optional<QString>(d); };
  const ValidityCase cases[] = {
      {"valid", setupBytes(1000001), same, std::nullopt},
      {"upper case with a trailing blank", setupBytes(1000001),
       [](const QString& d) { return std::optional<QString>(d.toUpper() + "  "); }, std::nullopt},
      {"missing file", std::nullopt, same, SetupRule::Missing},
      {"exactly 1,000,000 bytes", setupBytes(1000000), same, SetupRule::Size},
      {"not MZ even with the right hash", setupBytes(1000001, "ZM"), same, SetupRule::Magic},
      {"no hash", setupBytes(1000001), [](const QString&) { return std::optional<QString>(); },
       SetupRule::NoHash},
      {"blank hash", setupBytes(1000001),
       [](const QString&) { return std::optional<QString>("  "); }, SetupRule::NoHash},
      {"other hash", setupBytes(1000001),
       [](const QString&) { return std::optional<QString>(QString(64, 'a')); }, SetupRule::Hash},
  };
  for (const ValidityCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const QString path = dir.file("setup.exe");
    if (c.content) ASSERT_TRUE(test::writeFile(path, *c.content));
    const auto problem = setupFileProblem(path, c.sha(hexSha(c.content.value_or(QByteArray()))));
    if (!c.broken) {
      EXPECT_FALSE(problem) << problem->detail.toStdString();
      EXPECT_TRUE(isValidSetupExe(path, c.sha(hexSha(*c.content))));
    } else {
      ASSERT_TRUE(problem);
      EXPECT_EQ(problem->rule, *c.broken) << problem->detail.toStdString();
    }
  }
}

#ifdef ORV_ORVCTL
TEST(SetupFileTest, OrvctlChecksWithTheSameRules) {
  test::TempDir dir;
  const QString path = dir.file("setup.exe");
  const QByteArray bytes = setupBytes(1000001);
  ASSERT_TRUE(test::writeFile(path, bytes));
  auto run = [&](const QString& sha, int* exitCode) {
    QProcess p;
    p.start(ORV_ORVCTL, {"check-setup", path, "--sha256", sha});
    EXPECT_TRUE(p.waitForFinished(10000));
    *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  };
  int code = -1;
  EXPECT_EQ(run(hexSha(bytes).toUpper(), &code), "valid");
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(run(QString(64, 'b'), &code).startsWith("invalid: sha256 ("));
  EXPECT_EQ(code, 1);
  ASSERT_TRUE(test::writeFile(path, setupBytes(1000000)));
  EXPECT_EQ(run(hexSha(bytes), &code), "invalid: size (1000000 bytes, must be above 1000000)");
  EXPECT_EQ(code, 1);
}
#endif

TEST(FallbackCommandTest, TheWholeCommandLine) {
  const auto args = fallbackPowerShellArguments(
      "C:\\ProgramData\\TalvexorExamBrowser\\staging\\talvexor_update_fallback.ps1",
      "0123456789ABCDEF0123456789ABCDEF01234567");
  ASSERT_TRUE(args);
  EXPECT_EQ(args->join('|'),
            "-NoProfile|-NonInteractive|-ExecutionPolicy|Bypass|-WindowStyle|Hidden|-Command|"
            "Start-Sleep -Seconds 2; "
            "$f = 'C:\\ProgramData\\TalvexorExamBrowser\\staging\\talvexor_update_fallback.ps1'; "
            "$s = Get-AuthenticodeSignature -LiteralPath $f; "
            "if ($s.Status -eq 'Valid' -and $s.SignerCertificate.Thumbprint -eq "
            "'0123456789ABCDEF0123456789ABCDEF01234567') { & $f } else { exit 1 }");
}

TEST(FallbackCommandTest, NoValueBreaksOutOfItsQuotes) {
  const struct {
    QString value;
    QString literal;
  } cases[] = {
      {"C:\\Users\\O'Brien\\x.ps1", "'C:\\Users\\O''Brien\\x.ps1'"},
      {"a'; Remove-Item C:\\ -Recurse; '", "'a''; Remove-Item C:\\ -Recurse; '''"},
      {QString::fromUtf8("a\u2019b\u2018c\u201Ad\u201Be"),
       QString::fromUtf8("'a\u2019\u2019b\u2018\u2018c\u201A\u201Ad\u201B\u201Be'")},
      {"$(calc) `n \"x\"", "'$(calc) `n \"x\"'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.toStdString());
    EXPECT_EQ(powerShellLiteral(c.value), c.literal);
  }
  EXPECT_FALSE(fallbackPowerShellArguments("C:\\a\nb.ps1", "AB"));
  EXPECT_FALSE(fallbackPowerShellArguments("C:\\a.ps1", ""));
}

TEST(SetupArgumentsTest, SilentInstallWithLog) {
  EXPECT_EQ(setupArguments("C:\\Temp\\talvexor_update.log").join(' '),
            "/SILENT /SUPPRESSMSGBOXES /NORESTART /TASKS=desktopicon,installagent "
            "/LOG=C:\\Temp\\talvexor_update.log");
  EXPECT_EQ(update_text::downloading(1572864, 12582912),
            "Mengunduh berkas installer (1.5 MB / 12.0 MB)...");
}

}  // namespace
}  // namespace orv
