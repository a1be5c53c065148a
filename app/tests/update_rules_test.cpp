// The update's pure rules: reading the server's answer, the setup file's validity (also
// through `orvctl check-setup`), and the fallback's PowerShell command line.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QProcess>

#include "app/core/services/update_info.h"
#include "app/core/services/update_rules.h"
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

QByteArray offer(int code, const std::string& url, const std::string& extra = {}) {
  return QByteArray::fromStdString(R"({"has_update":true,"latest_version_code":)" +
                                   std::to_string(code) + R"(,"download_url":")" + url + "\"" +
                                   extra + "}");
}

TEST(UpdateReplyTest, TheReplyIsBoundedBeforeItIsParsed) {
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  const struct {
    const char* name;
    QByteArray body;
    QString rule;  // empty: read
  } cases[] = {
      {"an offer", offer(232, "https://h/s.exe"), ""},
      {"notes nested a little", offer(232, "https://h/s.exe", R"(,"release_notes":[[1]])"), ""},
      {"notes nested past the guard", offer(232, "https://h/s.exe", ",\"release_notes\":" + deep),
       "reply-nesting"},
      {"over 64 KiB",
       offer(232, "https://h/s.exe", ",\"release_notes\":\"" + std::string(70000, 'x') + "\""),
       "reply-size"},
      {"not an object", "[1,2]", "reply-json"},
      {"a code that is text", R"({"latest_version_code":"232"})", "version-code"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = readUpdateReply(c.body);
    if (c.rule.isEmpty()) {
      EXPECT_TRUE(std::holds_alternative<UpdateInfo>(r));
    } else {
      ASSERT_TRUE(std::holds_alternative<UpdateRefusal>(r));
      EXPECT_EQ(std::get<UpdateRefusal>(r).rule, c.rule);
    }
  }
}

TEST(UpdateOfferTest, OnlyANewerVersionFromThePinnedPublisherOverHttps) {
  const QString pin(40, 'A');
  const struct {
    const char* name;
    QByteArray body;
    UpdatePolicy policy;
    bool selfInstall;
    QString rule;  // empty: accepted
  } cases[] = {
      {"newer over https", offer(232, "https://h/s.exe"), {231, pin, false}, true, ""},
      {"the same version", offer(231, "https://h/s.exe"), {231, pin, false}, true, "version"},
      {"a downgrade", offer(200, "https://h/s.exe"), {231, pin, false}, true, "version"},
      {"no pin in the build", offer(232, "https://h/s.exe"), {231, "", false}, true, "publisher"},
      {"http", offer(232, "http://h/s.exe"), {231, pin, false}, true, "https"},
      {"http where allowed", offer(232, "http://h/s.exe"), {231, pin, true}, true, ""},
      {"ftp even where http is allowed",
       offer(232, "ftp://h/s.exe"),
       {231, pin, true},
       true,
       "https"},
      {"no host", offer(232, "https:///s.exe"), {231, pin, false}, true, "https"},
      {"no update",
       R"({"has_update":false,"latest_version_code":300})",
       {231, pin, false},
       true,
       "no-update"},
      // Nothing is downloaded where the package manager installs: only the version counts.
      {"package-managed, unpinned, http",
       offer(232, "http://h/s.exe"),
       {231, "", false},
       false,
       ""},
      {"package-managed downgrade",
       offer(230, "https://h/s.exe"),
       {231, pin, false},
       false,
       "version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto info = std::get<UpdateInfo>(readUpdateReply(c.body));
    const auto refusal = offerRefusal(info, c.policy, c.selfInstall);
    EXPECT_EQ(refusal ? refusal->rule : QString(), c.rule) << qPrintable(verdictText(refusal));
  }
}

TEST(UpdateOfferTest, TheDownloadIsCappedByTheAnnouncedSize) {
  UpdateInfo info;
  EXPECT_EQ(setupDownloadCap(info), kMaxSetupBytes);
  info.fileBytes = 1'300'000;
  EXPECT_EQ(setupDownloadCap(info), 1'300'000);
  info.fileBytes = kMaxSetupBytes * 2;
  EXPECT_EQ(setupDownloadCap(info), kMaxSetupBytes);
  info.fileBytes = 0;
  EXPECT_EQ(setupDownloadCap(info), kMaxSetupBytes);
}

#ifdef ORV_ORVCTL
// Judged against this build, whose default settings pin no publisher.
TEST(UpdateOfferTest, OrvctlCheckUpdatePrintsTheRuleBroken) {
  test::TempDir dir;
  const struct {
    const char* name;
    QByteArray reply;
    QString line;
  } cases[] = {
      {"newer, but no publisher pinned", offer(232, "https://h/s.exe"),
       "refuse: publisher (no publisher thumbprint in this build)"},
      {"a downgrade", offer(230, "https://h/s.exe"),
       "refuse: version (offered 230, this build is 231)"},
      {"nested",
       offer(232, "https://h/s.exe", ",\"n\":" + std::string(100, '[') + std::string(100, ']')),
       "refuse: reply-nesting (nested deeper than 64 levels)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString reply = dir.file("reply.json");
    ASSERT_TRUE(test::writeFile(reply, c.reply));
    QProcess p;
    p.start(ORV_ORVCTL, {"check-update", reply});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), c.line);
  }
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
