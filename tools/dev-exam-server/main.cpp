// dev-exam-server: a local stand-in for the school's exam server (and, with --proctor-port,
// the proctor console) for the demo and the tests. Loopback only.
//
//   dev-exam-server [--port N] [--proctor-port M] [--exams FILE] [--pages DIR]
//                   [--fail KIND[:COUNT]]... [--slow-ms N] [--window-s N] [--signing-key KEY]
//                   [--report-dir DIR] [--exit-lock on|off] [--update MODE] [--setup-pe FILE]
//                   [--installers-dir DIR] [--require-request-hash]
//
//   --fail 503:3      the next three resolver requests answer 503; steps run in the order
//                     given. KIND: a status (503, 500, 429, 404, ...), slow, garbage, drop.
//   --slow-ms N       how long a "slow" step waits (default 15000).
//   --window-s N      accepted clock difference of signed requests (default 300).
//   The plan can also be changed while running (a POST needs a body, even an empty one):
//   curl -X POST -d "" "http://127.0.0.1:8787/dev/failures?plan=503:2,500:1"
//   --report-dir DIR  where POST /api/report-error stores each report as a JSON file.
//   --exit-lock on    the proctor console starts locked (switch: POST /exit-lock/on|off).
//   --update MODE     what GET /api/check-update answers (default none; the modes are listed
//                     in update_routes.cpp); switch while running: POST /dev/failures?update=M
//   --setup-pe FILE   the Windows program offered as the update's setup file (default: the
//                     stub the MinGW compiler built), padded above the 1,000,000-byte limit
//   --installers-dir DIR  serves MicrosoftEdgeWebview2Setup.exe,
//                     MicrosoftEdgeWebView2RuntimeInstallerX64.exe and (as
//                     /microsoft/MicrosoftEdgeWebview2Setup.exe, the dev build's stand-in for
//                     Microsoft's link) MicrosoftEdgeWebview2Setup_ms.exe from DIR.
//   --require-request-hash  exam pages (/exam/, /forms/d/) only with a valid
//                     X-Talvexor-Request-Hash header (request_hash_check.cpp); others get a
//                     plain page that asks for the exam browser.
//
// Every request is logged on one line. It prints "listening on <base URL>" once it serves.
//
// Adding routes: put them in a new .cpp file in this folder (the CMakeLists.txt picks up
// every *.cpp), write a `void registerXxxRoutes(DevServer&)` that adds handlers to
// `server.exam` (or `server.proctor`, the proctor console's server), declare it in
// dev_server.h and add one row to kRouteGroups below.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include <orv/build_settings.h>

#include "tools/dev-exam-server/dev_server.h"
#include "tools/dev-exam-server/exam_pages.h"

#ifndef ORV_DEV_SERVER_DIR
#define ORV_DEV_SERVER_DIR "."
#endif

namespace {

using namespace orv::dev;

struct RouteGroup {
  const char* name;
  void (*add)(DevServer&);
};

void registerPageRoutes(DevServer& server) {
  registerExamPages(server.exam, std::make_shared<ExamPages>(server.options.pagesDir));
}

const RouteGroup kRouteGroups[] = {
    {"resolver", registerResolverRoutes},
    {"control", registerControlRoutes},
    {"exam pages", registerPageRoutes},
    {"reports", registerReportRoutes},
    {"proctor console", registerProctorConsoleRoutes},
    {"updates", registerUpdateRoutes},
    {"installers", registerInstallerRoutes},
    {"request hash check", registerRequestHashCheck},
};

DevServer* gServer = nullptr;  // for the signal handler only

int usage(const std::string& problem) {
  std::cerr << "dev-exam-server: " << problem << "\n"
            << "usage: dev-exam-server [--port N] [--proctor-port M] [--exams FILE] "
               "[--pages DIR] [--fail KIND[:COUNT]]... [--slow-ms N] [--window-s N] "
               "[--signing-key KEY] [--report-dir DIR] [--exit-lock on|off] [--update MODE] "
               "[--setup-pe FILE]\n"
               "       [--installers-dir DIR] [--require-request-hash]\n";
  return 2;
}

void logRequest(const char* which, const httplib::Request& req, const httplib::Response& res) {
  std::string line = std::string("[dev-exam-server] ") + which + " " + req.method + " " + req.path +
                     " -> " + std::to_string(res.status);
  if (res.has_header("X-Dev-Code")) line += " code=" + res.get_header_value("X-Dev-Code");
  std::cout << line << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  auto server = std::make_unique<DevServer>();
  Options& o = server->options;
  o.examsFile = std::string(ORV_DEV_SERVER_DIR) + "/exams.json";
  o.pagesDir = std::string(ORV_DEV_SERVER_DIR) + "/pages";
  o.signingKey = std::string(orv::build::kSigningKey);

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    auto number = [&](int& out) {
      const auto v = value();
      if (!v) return false;
      try {
        out = std::stoi(*v);
      } catch (...) {
        return false;
      }
      return true;
    };
    int n = 0;
    if (arg == "--port") {
      if (!number(o.port) || o.port < 0 || o.port > 65535) return usage("bad --port");
    } else if (arg == "--proctor-port") {
      if (!number(o.proctorPort) || o.proctorPort < 0 || o.proctorPort > 65535)
        return usage("bad --proctor-port");
    } else if (arg == "--exams") {
      const auto v = value();
      if (!v) return usage("--exams needs a file");
      o.examsFile = *v;
    } else if (arg == "--pages") {
      const auto v = value();
      if (!v) return usage("--pages needs a folder");
      o.pagesDir = *v;
    } else if (arg == "--signing-key") {
      const auto v = value();
      if (!v) return usage("--signing-key needs a key");
      o.signingKey = *v;
    } else if (arg == "--installers-dir") {
      const auto v = value();
      if (!v) return usage("--installers-dir needs a folder");
      o.installersDir = *v;
    } else if (arg == "--report-dir") {
      const auto v = value();
      if (!v) return usage("--report-dir needs a folder");
      o.reportDir = *v;
    } else if (arg == "--require-request-hash") {
      o.requireRequestHash = true;
    } else if (arg == "--exit-lock") {
      const auto v = value();
      if (!v || (*v != "on" && *v != "off")) return usage("bad --exit-lock (on|off)");
      o.exitLock = *v == "on";
    } else if (arg == "--update") {
      const auto v = value();
      if (!v || !UpdatePlan::isMode(*v)) return usage("bad --update mode");
      server->updates.set(*v);
    } else if (arg == "--setup-pe") {
      const auto v = value();
      if (!v) return usage("--setup-pe needs a file");
      o.setupPe = *v;
    } else if (arg == "--fail") {
      const auto v = value();
      const auto step = v ? FailurePlan::parse(*v) : std::nullopt;
      if (!step) return usage("bad --fail (KIND[:COUNT])");
      server->failures.add(*step);
    } else if (arg == "--slow-ms") {
      if (!number(n) || n < 0) return usage("bad --slow-ms");
      o.slowDelay = std::chrono::milliseconds(n);
    } else if (arg == "--window-s") {
      if (!number(n) || n < 0) return usage("bad --window-s");
      o.timestampWindow = std::chrono::seconds(n);
    } else {
      return usage("unknown argument " + arg);
    }
  }

  std::ifstream in(o.examsFile);
  server->exams = nlohmann::ordered_json::parse(in, nullptr, false);
  if (!server->exams.is_object()) return usage("exams file is not a JSON object: " + o.examsFile);

  for (const auto& group : kRouteGroups) group.add(*server);
  server->exam.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    logRequest("exam", req, res);
  });
  server->proctor.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    logRequest("proctor", req, res);
  });

  if (o.port == 0) {
    o.port = server->exam.bind_to_any_port("127.0.0.1");
  } else if (!server->exam.bind_to_port("127.0.0.1", o.port)) {
    o.port = -1;
  }
  if (o.port <= 0) return usage("cannot listen on 127.0.0.1");
  std::thread proctorThread;
  if (o.proctorPort != 0) {
    if (!server->proctor.bind_to_port("127.0.0.1", o.proctorPort))
      return usage("cannot listen on 127.0.0.1:" + std::to_string(o.proctorPort));
    proctorThread = std::thread([&] { server->proctor.listen_after_bind(); });
  }

  gServer = server.get();
  std::signal(SIGINT, [](int) { gServer->exam.stop(); });
  std::signal(SIGTERM, [](int) { gServer->exam.stop(); });

  std::cout << "[dev-exam-server] listening on " << server->baseUrl() << " with "
            << server->exams.size() << " exams";
  if (o.proctorPort != 0) std::cout << ", proctor console on 127.0.0.1:" << o.proctorPort;
  std::cout << std::endl;
  server->exam.listen_after_bind();
  server->proctor.stop();
  if (proctorThread.joinable()) proctorThread.join();
  return 0;
}
