// orvctl: what the exam browser will do with an input, for IT admins.
//
//   orvctl decode INPUT                  the decoded value, exit code and title (JSON)
//   orvctl resolve INPUT [--server URL] [--cache-dir DIR]
//                                        runs the real resolver; prints the session (exit
//                                        code masked) or the failure message and its kind
//   orvctl settings                      the build settings (signing key masked)
//   orvctl allowed URL [--domains a,b,...] [--screen exam|login] [--request]
//                                        whether the exam page (or the Google login
//                                        screen) may open URL, with the session's allowed
//                                        hosts; with --request, whether the pages may load
//                                        it as a sub-resource (fetch, image, WebSocket, ...);
//                                        ALLOW or REFUSE and the rule
//   orvctl check-setup FILE --sha256 HEX whether the update would start FILE as its setup
//                                        program: "valid", or "invalid: " and the rule broken
//   orvctl runtime [--exe-dir DIR]      the web runtime folder the browser would use (the
//                                        fixed copy beside the executable, then the installed
//                                        ones), or "none"; DIR stands for the executable's
//                                        folder, by default this program's own
//   orvctl check-update REPLY.json [--setup FILE]
//                                        whether the update takes a server's reply (and, with
//                                        --setup, FILE as the setup program it names): "accept"
//                                        or "refuse: RULE (detail)", judged against this build
//   orvctl verify-signature FILE [--roots PEM]
//                                        the Authenticode check the installers pass before
//                                        they run: "valid: SIGNER" or "invalid: REASON";
//                                        --roots checks against another bundle of trusted
//                                        roots than the build's (Linux builds)
//   orvctl environment                   what the environment monitor sees on this PC (JSON):
//                                        virtual machine, remote session, prohibited
//                                        programs running, displays
//
// Exit status: 0 on success, 1 when decoding or resolving failed, the URL is refused or the
// signature or setup file is not valid, the update is refused,
// 64 on a usage error.
// resolve uses a throwaway cache folder unless --cache-dir names one, so a check never
// touches a PC's real session cache.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/core/app_config.h"
#include "app/core/platform/clock.h"
#include "app/core/platform/signature_verifier.h"
#include "app/core/services/api_service.h"
#include "app/core/services/environment_monitor.h"
#include "app/core/services/error_log.h"
#include "app/core/services/exam_input_decoder.h"
#include "app/core/services/navigation_policy.h"
#include "app/core/services/update_info.h"
#include "app/core/services/update_rules.h"
#include "app/core/services/webview_runtime_service.h"

namespace {

using Json = nlohmann::ordered_json;
using namespace orv;

constexpr int kUsage = 64;
const char* kMask = "***";

Json text(const std::optional<QString>& v) { return v ? Json(v->toStdString()) : Json(nullptr); }
Json masked(const std::optional<QString>& v) { return v ? Json(kMask) : Json(nullptr); }

void print(const Json& json) { std::cout << json.dump(2) << std::endl; }

int usage() {
  std::cerr << "usage: orvctl decode INPUT\n"
               "       orvctl resolve INPUT [--server URL] [--cache-dir DIR]\n"
               "       orvctl settings\n"
               "       orvctl allowed URL [--domains a,b,...] [--screen exam|login] [--request]\n"
               "       orvctl check-setup FILE --sha256 HEX\n"
               "       orvctl check-update REPLY.json [--setup FILE]\n"
               "       orvctl runtime [--exe-dir DIR]\n"
               "       orvctl verify-signature FILE [--roots PEM]\n"
               "       orvctl environment\n";
  return kUsage;
}

class ConsoleErrorLog final : public ErrorLog {
 public:
  QCoro::Task<> logError(QString message, QString type, std::optional<QString>,
                         std::optional<Json> extra) override {
    std::cerr << "[orvctl] error log " << type.toUpper().toStdString() << ": "
              << message.toStdString();
    if (extra) std::cerr << " " << extra->dump();
    std::cerr << std::endl;
    co_return;
  }
};

Json sessionJson(const ExamSession& s) {
  Json domains = Json::array();
  for (const QString& d : s.allowedDomains()) domains.push_back(d.toStdString());
  return Json{{"code", s.code().toStdString()},
              {"exam_url", s.examUrl().toStdString()},
              {"title", s.title().toStdString()},
              {"exit_code", s.exitCode() || s.exitCodeDigest() ? Json(kMask) : Json(nullptr)},
              {"exit_password_hash", masked(s.exitPasswordHash())},
              {"allowed_domains", domains},
              {"session_token", s.sessionToken().toStdString()}};
}

int decode(const QString& input) {
  const ExamInputSettings settings = ExamInputSettings::fromConfig(AppConfig::fromBuildSettings());
  try {
    const DecodedExamInput d = decodeExamInput(input, settings);
    print(Json{{"value", d.value.toStdString()},
               {"exit_code", text(d.exitCode)},
               {"title", text(d.title)}});
    return 0;
  } catch (const ExamInputError& e) {
    print(Json{{"error", e.what()}, {"kind", "error"}});
    return 1;
  }
}

int resolve(const QString& input, const QStringList& options) {
  AppConfig config = AppConfig::fromBuildSettings();
  QString cacheDir;
  for (qsizetype i = 0; i < options.size(); ++i) {
    if (options[i] == "--server" && i + 1 < options.size()) {
      const QUrl url(options[++i]);
      if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https")) return usage();
      config.serverBaseUrl = url;
    } else if (options[i] == "--cache-dir" && i + 1 < options.size()) {
      cacheDir = options[++i];
    } else {
      return usage();
    }
  }
  QTemporaryDir scratch;
  if (cacheDir.isEmpty()) cacheDir = scratch.path();

  SystemClock clock;
  ConsoleErrorLog log;
  ApiService api(config, cacheDir, log, clock);
  int status = 1;
  auto run = [&]() -> QCoro::Task<> {
    const ExamResolveResult r = co_await api.resolveExamCode(
        input, [](const QString& s) { std::cerr << "[orvctl] " << s.toStdString() << std::endl; });
    if (r.ok()) {
      print(sessionJson(r.session()));
      status = 0;
    } else {
      print(Json{{"error", r.failure().message.toStdString()},
                 {"kind", examResolveFailureKindText(r.failure().kind).toStdString()}});
    }
    QCoreApplication::exit(0);
  };
  QTimer::singleShot(0, [&] { run(); });
  QCoreApplication::exec();
  return status;
}

int settings() {
  const AppConfig c = AppConfig::fromBuildSettings();
  auto list = [](const QStringList& l) {
    Json out = Json::array();
    for (const QString& s : l) out.push_back(s.toStdString());
    return out;
  };
  print(Json{{"version_name", c.versionName.toStdString()},
             {"version_code", c.versionCode},
             {"server_base_url", c.serverBaseUrl.toString().toStdString()},
             {"server_host", c.serverHost.toStdString()},
             {"school_domain", c.schoolDomain.toStdString()},
             {"signing_key", kMask},
             {"input_link_hosts", list(c.inputLinkHosts)},
             {"direct_google", list(c.directGoogleMatch)},
             {"direct_microsoft", list(c.directMicrosoftMatch)},
             {"direct_quizizz", list(c.directQuizizzMatch)},
             {"direct_url_any_host", c.directUrlAnyHost},
             {"subresource_policy", c.subresourceAllowList ? "allow-list" : "block-list"}});
  return 0;
}

int allowed(const QString& url, const QStringList& options) {
  QStringList domains;
  NavigationScreen screen = NavigationScreen::Exam;
  bool request = false;
  for (qsizetype i = 0; i < options.size(); ++i) {
    if (options[i] == "--domains" && i + 1 < options.size()) {
      domains = options[++i].split(u',');
    } else if (options[i] == "--screen" && i + 1 < options.size()) {
      const QString name = options[++i];
      if (name == "exam")
        screen = NavigationScreen::Exam;
      else if (name == "login")
        screen = NavigationScreen::Login;
      else
        return usage();
    } else if (options[i] == "--request") {
      request = true;
    } else {
      return usage();
    }
  }
  const AppConfig config = AppConfig::fromBuildSettings();
  const NavigationLists lists = NavigationLists::fromConfig(config);
  const SubresourcePolicy policy =
      config.subresourceAllowList ? SubresourcePolicy::AllowList : SubresourcePolicy::BlockList;
  const NavigationDecision d =
      request ? decideRequest(QUrl(url), policy, domains, lists)
              : decideNavigation(QUrl(url), screen, NavigationTarget::MainFrame, domains, lists);
  std::cout << (d.allowed ? "ALLOW" : "REFUSE") << " (" << navigationDecisionText(d).toStdString()
            << ")" << std::endl;
  return d.allowed ? 0 : 1;
}

int checkSetup(const QString& file, const QStringList& options) {
  if (options.size() != 2 || options[0] != "--sha256") return usage();
  const auto problem = setupFileProblem(file, options[1]);
  if (!problem) {
    std::cout << "valid" << std::endl;
    return 0;
  }
  std::cout << "invalid: " << setupRuleName(problem->rule).toStdString() << " ("
            << problem->detail.toStdString() << ")" << std::endl;
  return 1;
}

int checkUpdate(const QString& replyFile, const QStringList& options) {
  QString setup;
  if (!options.isEmpty()) {
    if (options.size() != 2 || options[0] != "--setup") return usage();
    setup = options[1];
  }
  QFile file(replyFile);
  if (!file.open(QIODevice::ReadOnly)) {
    std::cerr << "cannot read " << replyFile.toStdString() << std::endl;
    return kUsage;
  }
  // One byte over the cap is enough to tell the reply is too long.
  const QByteArray body = file.read(kMaxUpdateReplyBytes + 1);
  const AppConfig config = AppConfig::fromBuildSettings();
  const UpdatePolicy policy = UpdatePolicy::fromConfig(config);
  std::optional<UpdateRefusal> refusal;
  auto reply = readUpdateReply(body);
  if (auto* unreadable = std::get_if<UpdateRefusal>(&reply)) {
    refusal = *unreadable;
  } else {
    const UpdateInfo& info = std::get<UpdateInfo>(reply);
    refusal = offerRefusal(info, policy);
    if (!refusal && !setup.isEmpty()) {
      const std::unique_ptr<SignatureVerifier> verifier = makePlatformSignatureVerifier(config);
      auto run = [&]() -> QCoro::Task<> {
        refusal = co_await setupRefusal(setup, info, policy, *verifier);
        QCoreApplication::exit(0);
      };
      QTimer::singleShot(0, [&] { run(); });
      QCoreApplication::exec();
    }
  }
  std::cout << verdictText(refusal).toStdString() << std::endl;
  return refusal ? 1 : 0;
}

int runtime(const QStringList& options) {
  QString exeDir = QCoreApplication::applicationDirPath();
  if (!options.isEmpty()) {
    if (options.size() != 2 || options[0] != "--exe-dir") return usage();
    exeDir = options[1];
  }
  const std::optional<QString> folder =
      discoverBrowserExecutableFolder(exeDir, processEnvironment());
  std::cout << (folder ? QDir::toNativeSeparators(*folder).toStdString() : "none") << std::endl;
  return 0;
}

int verifySignature(const QString& path, const QStringList& options) {
  AppConfig config = AppConfig::fromBuildSettings();
  if (!options.isEmpty()) {
    if (options.size() != 2 || options[0] != "--roots") return usage();
    config.codeSigningRootsFile = options[1];
  }
  const std::unique_ptr<SignatureVerifier> verifier = makePlatformSignatureVerifier(config);
  int status = 1;
  auto run = [&]() -> QCoro::Task<> {
    const SignatureCheck check = co_await verifier->verify(path);
    if (const auto refused = runtimeInstallerRefusal(check)) {
      std::cout << "invalid: " << refused->toStdString() << std::endl;
    } else {
      std::cout << "valid: " << check.signer.toStdString() << std::endl;
      if (!check.thumbprint.isEmpty()) std::cout << check.thumbprint.toStdString() << std::endl;
      status = 0;
    }
    QCoreApplication::exit(0);
  };
  QTimer::singleShot(0, [&] { run(); });
  QCoreApplication::exec();
  return status;
}

int environment() {
  LinuxEnvironmentProbe probe;
  EnvironmentMonitor monitor(probe);
  EnvironmentReport report;
  auto run = [&]() -> QCoro::Task<> {
    report = co_await monitor.report();
    QCoreApplication::exit(0);
  };
  QTimer::singleShot(0, [&] { run(); });
  QCoreApplication::exec();
  print(environmentReportJson(report));
  return 0;
}

}  // namespace

// Whether the X server of DISPLAY is reachable here: the toolkit ends the process when it
// cannot connect, so only a local display with its socket in place is tried.
bool localDisplayPresent() {
  const QString display = qEnvironmentVariable("DISPLAY");
  if (display.isEmpty() || !isLocalDisplay(display)) return false;
  const QString number = display.mid(display.lastIndexOf(u':') + 1).section(u'.', 0, 0);
  return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X") + number);
}

int main(int argc, char** argv) {
  // The displays are counted by the window system when there is one.
  const bool screens =
      argc == 2 && std::string_view(argv[1]) == "environment" && localDisplayPresent();
  const std::unique_ptr<QCoreApplication> app =
      screens ? std::make_unique<QGuiApplication>(argc, argv)
              : std::make_unique<QCoreApplication>(argc, argv);
  const QStringList args = app->arguments().mid(1);
  if (args.isEmpty()) return usage();
  const QString command = args[0];
  if (command == "decode" && args.size() == 2) return decode(args[1]);
  if (command == "resolve" && args.size() >= 2) return resolve(args[1], args.mid(2));
  if (command == "settings" && args.size() == 1) return settings();
  if (command == "allowed" && args.size() >= 2) return allowed(args[1], args.mid(2));
  if (command == "check-setup" && args.size() >= 2) return checkSetup(args[1], args.mid(2));
  if (command == "check-update" && args.size() >= 2) return checkUpdate(args[1], args.mid(2));
  if (command == "runtime") return runtime(args.mid(1));
  if (command == "environment" && args.size() == 1) return environment();
  if (command == "verify-signature" && args.size() >= 2)
    return verifySignature(args[1], args.mid(2));
  return usage();
}
