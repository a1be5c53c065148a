// The proctor console's exit lock, on its own port (--proctor-port):
//   GET  /exit-lock        {"exit_lock": true|false}
//   POST /exit-lock/on     turns the lock on  (answers the new state)
//   POST /exit-lock/off    turns the lock off
//   GET  /                 a small page with the state and the two buttons
#include <atomic>
#include <memory>

#include "tools/dev-exam-server/dev_server.h"

namespace orv::dev {

namespace {

void answerState(httplib::Response& res, bool locked) {
  nlohmann::ordered_json body;
  body["exit_lock"] = locked;
  res.set_content(body.dump(), "application/json");
}

std::string page(bool locked) {
  return std::string(
             "<!doctype html><html lang=\"id\"><head><meta charset=\"utf-8\">"
             "<title>Konsol Pengawas</title></head><body style=\"font-family:sans-serif\">"
             "<h1>Kunci keluar ujian</h1><p>Status: <b>") +
         (locked ? "TERKUNCI" : "TERBUKA") +
         "</b></p>"
         "<form method=\"post\" action=\"/exit-lock/on\"><button>Kunci</button></form>"
         "<form method=\"post\" action=\"/exit-lock/off\"><button>Buka</button></form>"
         "</body></html>";
}

}  // namespace

void registerProctorConsoleRoutes(DevServer& server) {
  auto locked = std::make_shared<std::atomic<bool>>(server.options.exitLock);
  server.proctor.Get("/exit-lock", [locked](const httplib::Request&, httplib::Response& res) {
    answerState(res, *locked);
  });
  for (const bool on : {true, false}) {
    server.proctor.Post(
        on ? "/exit-lock/on" : "/exit-lock/off",
        [locked, on](const httplib::Request& req, httplib::Response& res) {
          *locked = on;
          // The page's buttons come back to the page; scripts get the state.
          if (req.get_header_value("Accept").find("text/html") != std::string::npos) {
            res.set_redirect("/", 303);
            return;
          }
          answerState(res, on);
        });
  }
  server.proctor.Get("/", [locked](const httplib::Request&, httplib::Response& res) {
    res.set_content(page(*locked), "text/html; charset=utf-8");
  });
}

}  // namespace orv::dev
