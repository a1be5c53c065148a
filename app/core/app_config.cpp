#include "app/core/app_config.h"

#include <orv/build_settings.h>

namespace orv {

namespace {
QString qs(std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); }
template <size_t N>
QStringList qsl(const std::array<std::string_view, N>& hosts) {
  QStringList out;
  out.reserve(qsizetype(N));
  for (auto h : hosts) out << qs(h).toLower();
  return out;
}
}  // namespace

AppConfig AppConfig::fromBuildSettings() {
  AppConfig c;
  c.versionName = qs(build::kVersionName);
  c.versionCode = build::kVersionCode;
  c.schoolDomain = qs(build::kSchoolDomain);
  c.serverHost = qs(build::kServerHost);
  c.serverBaseUrl = QUrl(qs(build::kServerBaseUrl));
  c.signingKey = QByteArray(build::kSigningKey.data(), qsizetype(build::kSigningKey.size()));
  c.xorKey = QByteArray(build::kXorKey.data(), qsizetype(build::kXorKey.size()));
  c.chordLetter1 = QChar(build::kChordLetter1);
  c.chordLetter2 = QChar(build::kChordLetter2);
  c.proctorPort = build::kProctorPort;
  c.updateScriptThumbprint = qs(build::kUpdateScriptThumbprint).toUpper();
  c.updatePublisherThumbprint = qs(build::kUpdatePublisherThumbprint).toUpper();
  c.updateAllowHttp = build::kUpdateAllowHttp;
  c.codeSigningRootsFile = qs(build::kCodeSigningRoots);
  c.osslsigncodeProgram = qs(build::kOsslsigncode);
  c.webView2BootstrapperUrl = QUrl(qs(build::kWebView2BootstrapperUrl));
  for (auto name : build::kWebView2ProductNames) c.webView2ProductNames << qs(name);
  c.navBlockHosts = qsl(build::kHostsNavBlock) + qsl(build::kHostsNavBlockAssist) +
                    qsl(build::kHostsNavBlockServices);
  c.navBlockPaths = qsl(build::kHostsNavBlockPaths);
  c.navBlockPatterns = qsl(build::kHostsNavBlockPatterns);
  c.formsRespondentOnlyHosts = qsl(build::kHostsFormsRespondentOnly);
  c.searchExactHosts = qsl(build::kHostsSearchExact);
  c.searchContainedDomains = qsl(build::kHostsSearchContained);
  c.navAllowHosts = qsl(build::kHostsNavAllow);
  c.navAllowHosts << c.schoolDomain.toLower();
  c.googleLoginHosts = qsl(build::kHostsGoogleLogin);
  c.googleLoginHosts << c.schoolDomain.toLower();
  c.inputLinkHosts = qsl(build::kHostsInputLink);
  c.directGoogleMatch = qsl(build::kHostsDirectGoogleMatch);
  c.directGoogleExtra = qsl(build::kHostsDirectGoogleExtra);
  c.directMicrosoftMatch = qsl(build::kHostsDirectMicrosoftMatch);
  c.directMicrosoftExtra = qsl(build::kHostsDirectMicrosoftExtra);
  c.directQuizizzMatch = qsl(build::kHostsDirectQuizizzMatch);
  c.directQuizizzExtra = qsl(build::kHostsDirectQuizizzExtra);
  c.directUrlAnyHost = build::kDirectUrlAnyHost;
  c.subresourceAllowList = build::kSubresourcePolicy == "allow-list";
  if constexpr (build::kTestOverrides) {
    const QUrl server(qEnvironmentVariable(build::kTestServerUrlVariable));
    if (server.isValid() && !server.host().isEmpty()) {
      c.serverBaseUrl = server;
      c.serverHost = server.host().toLower();
    }
    bool ok = false;
    const int port = qEnvironmentVariableIntValue(build::kTestProctorPortVariable, &ok);
    if (ok && port > 0 && port < 65536) c.proctorPort = port;
  }
  return c;
}

}  // namespace orv
