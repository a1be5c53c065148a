// A real HTTP server on 127.0.0.1 for tests (cpp-httplib in its own thread). Tests script
// what it answers per request: status, body, content type, delay, or a dropped connection,
// and read back every request it received.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QUrl>

namespace httplib {
class Server;
}

namespace orv::test {

struct RecordedRequest {
  std::string method;
  std::string path;   // without the query
  std::string query;  // raw, without '?'
  std::string body;
  std::multimap<std::string, std::string> headers;    // names as received
  std::string header(const std::string& name) const;  // case-insensitive; "" when absent
};

struct ScriptedReply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};  // waits before answering
  bool dropConnection = false;         // closes the connection without an answer
  // A body that trickles in: `bytes` single bytes, one every `every`, with no length announced.
  struct Trickle {
    std::chrono::milliseconds every{0};
    size_t bytes = 0;
  } trickle;

  static ScriptedReply json(int status, std::string body);
  static ScriptedReply text(int status, std::string body, std::string contentType = "text/plain");
  static ScriptedReply drop();
};

class LoopbackServer {
 public:
  using Handler = std::function<ScriptedReply(const RecordedRequest&)>;

  LoopbackServer();  // listens on a free port of 127.0.0.1 and starts serving
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  QUrl baseUrl() const;  // http://127.0.0.1:<port>
  std::string url(const std::string& path) const;

  // The default answer for METHOD PATH (any method when method is "*").
  void on(const std::string& method, const std::string& path, ScriptedReply reply);
  void on(const std::string& method, const std::string& path, Handler handler);
  // Answers queued for METHOD PATH, used one per request before the default answer.
  void enqueue(const std::string& method, const std::string& path, ScriptedReply reply);

  std::vector<RecordedRequest> requests() const;
  size_t requestCount(const std::string& path) const;
  void clearRequests();

 private:
  ScriptedReply answer(const RecordedRequest& request);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopping_cv_;  // cuts scripted delays short on shutdown
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, Handler> defaults_;
  std::map<std::pair<std::string, std::string>, std::deque<ScriptedReply>> queues_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace orv::test
