// What every route group of the dev exam server shares: the options, the two servers (exam
// server and, when asked for, the proctor console), the exams and the failure plan.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include <httplib.h>

namespace orv::dev {

struct Options {
  int port = 8787;
  int proctorPort = 0;  // 0: no proctor console
  std::string examsFile;
  std::string pagesDir;
  std::string signingKey;
  std::chrono::seconds timestampWindow{300};
  std::chrono::milliseconds slowDelay{15000};
  std::string reportDir;  // where problem reports are stored; empty: <temp>/dev-exam-server-reports
  bool exitLock = false;  // the proctor console's exit lock at start
  std::string setupPe;    // the PE offered as the update's setup program; empty: the built one
  std::string installersDir;        // web runtime installers served by name; empty: none
  bool requireRequestHash = false;  // exam pages only with a valid X-Talvexor-Request-Hash
};

// Scripted trouble for the resolver: "503:3" answers the next three requests with 503.
// Kinds: a status (503, 500, 429, 404, ...), "slow" (answers after the slow delay),
// "garbage" (200 with a body that is not JSON), "drop" (closes the connection).
class FailurePlan {
 public:
  struct Step {
    std::string kind;
    int count = 1;
  };
  static std::optional<Step> parse(const std::string& text);  // "KIND[:COUNT]"

  void add(Step step);
  void clear();
  // The failure for the next request, or nothing when the plan is used up.
  std::optional<std::string> next();
  nlohmann::json describe() const;

 private:
  mutable std::mutex mutex_;
  std::deque<Step> steps_;
};

// What GET /api/check-update answers and how the setup file is served; see update_routes.cpp
// for the modes. Set with --update MODE or POST /dev/failures?update=MODE.
class UpdatePlan {
 public:
  static bool isMode(const std::string& mode);
  void set(std::string mode);
  std::string mode() const;

 private:
  mutable std::mutex mutex_;
  std::string mode_ = "none";
};

// Lowercase hex HMAC-SHA256 of `message` (resolver_routes.cpp).
std::string hmacSha256Hex(const std::string& key, const std::string& message);

struct DevServer {
  Options options;
  nlohmann::ordered_json exams;  // code -> session members
  httplib::Server exam;
  httplib::Server proctor;
  FailurePlan failures;
  UpdatePlan updates;

  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(options.port); }
};

// Route groups, one per file. main.cpp calls each once before listening.
void registerResolverRoutes(DevServer& server);        // resolver_routes.cpp
void registerControlRoutes(DevServer& server);         // control_routes.cpp
void registerReportRoutes(DevServer& server);          // report_routes.cpp
void registerProctorConsoleRoutes(DevServer& server);  // proctor_console.cpp
void registerUpdateRoutes(DevServer& server);          // update_routes.cpp
void registerInstallerRoutes(DevServer& server);       // installer_routes.cpp
void registerRequestHashCheck(DevServer& server);      // request_hash_check.cpp

}  // namespace orv::dev
