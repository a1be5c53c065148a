// Switches for demos and tests while the server runs:
//   GET  /healthz                     "ok"
//   GET  /dev/failures                the failure plan still to come
//   POST /dev/failures?plan=503:3     adds steps (comma-separated); ?clear=1 empties it first
//   POST /dev/failures?update=MODE    what the update check answers from now on
//                                     (none, update, wrong-hash, ...: see update_routes.cpp)
#include "tools/dev-exam-server/dev_server.h"

namespace orv::dev {

void registerControlRoutes(DevServer& server) {
  server.exam.Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("ok", "text/plain");
  });
  server.exam.Get("/dev/failures", [&server](const httplib::Request&, httplib::Response& res) {
    res.set_content(server.failures.describe().dump(), "application/json");
  });
  server.exam.Post("/dev/failures", [&server](const httplib::Request& req, httplib::Response& res) {
    if (req.has_param("update")) {
      const std::string mode = req.get_param_value("update");
      if (!UpdatePlan::isMode(mode)) {
        res.status = 400;
        res.set_content("bad update mode: " + mode, "text/plain");
        return;
      }
      server.updates.set(mode);
    }
    if (req.get_param_value("clear") == "1") server.failures.clear();
    std::string plan = req.get_param_value("plan");
    size_t start = 0;
    while (start < plan.size()) {
      const size_t comma = plan.find(',', start);
      const std::string item = plan.substr(start, comma - start);
      const auto step = FailurePlan::parse(item);
      if (!step) {
        res.status = 400;
        res.set_content("bad plan step: " + item, "text/plain");
        return;
      }
      server.failures.add(*step);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    res.set_content(server.failures.describe().dump(), "application/json");
  });
}

}  // namespace orv::dev
