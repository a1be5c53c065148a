// The build settings as one value that services take. Production code uses
// AppConfig::fromBuildSettings(); tests and the dev build make their own.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace orv {

struct AppConfig {
  QString versionName;
  int versionCode = 0;

  QString schoolDomain;
  QString serverHost;
  QUrl serverBaseUrl;
  QByteArray signingKey;  // HMAC key of resolver requests
  QByteArray xorKey;      // key of XOR-scrambled QR payloads
  QChar chordLetter1;
  QChar chordLetter2;
  int proctorPort = 0;
  // Signer thumbprint (hex) the update's fallback script must carry; empty: never run it.
  QString updateScriptThumbprint;
  // Signer thumbprint (hex) the update's setup program must carry; empty: refuse updates.
  QString updatePublisherThumbprint;
  bool updateAllowHttp = false;  // development builds: update downloads over http accepted
  QString codeSigningRootsFile;  // Linux: PEM bundle the Authenticode check trusts; empty = none
  QString osslsigncodeProgram;   // Linux: absolute path of the Authenticode checker
  QUrl webView2BootstrapperUrl;  // Microsoft's Evergreen bootstrapper
  // A runtime installer's version resource must carry one of these ProductName values.
  QStringList webView2ProductNames;

  // Exam page navigation; lower-case host names. navBlockHosts: the help, video and answer
  // sites, then the assistant, translation, search and text-service hosts under allowed
  // domains.
  // navAllowHosts ends with schoolDomain.
  QStringList navBlockHosts;
  QStringList navBlockPaths;     // "docs.google.com/document": host or sub-host + path prefix
  QStringList navBlockPatterns;  // "n-*-script.googleusercontent.com": a host shape
  QStringList formsRespondentOnlyHosts;  // Forms pages open only as a respondent's
  QStringList searchExactHosts;
  QStringList searchContainedDomains;
  QStringList navAllowHosts;

  // The Google login screen's navigation; lower-case host names, ends with schoolDomain.
  QStringList googleLoginHosts;

  // Exam inputs and direct exam-URL sessions; lower-case host names.
  QStringList inputLinkHosts;  // without the exam server's host and the school's domain
  QStringList directGoogleMatch, directGoogleExtra;
  QStringList directMicrosoftMatch, directMicrosoftExtra;
  QStringList directQuizizzMatch, directQuizizzExtra;
  // An exam URL of any other host, which neither the server nor the cache knows, opens as a
  // session of its own (off: refused, the student asks the proctor for a token).
  bool directUrlAnyHost = false;

  // Sub-resource requests of the pages: off ("block-list") refuses the block lists' hosts and
  // the refused schemes; on ("allow-list") applies the screens' allow lists to them too.
  bool subresourceAllowList = false;

  static AppConfig fromBuildSettings();
};

}  // namespace orv
