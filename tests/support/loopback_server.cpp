#include "tests/support/loopback_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace orv::test {

namespace {

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

RecordedRequest record(const httplib::Request& req) {
  RecordedRequest r;
  r.method = req.method;
  r.path = req.path;
  const auto q = req.target.find('?');
  if (q != std::string::npos) r.query = req.target.substr(q + 1);
  r.body = req.body;
  for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
  return r;
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (equalsIgnoreCase(k, name)) return v;
  return {};
}

ScriptedReply ScriptedReply::json(int status, std::string body) {
  ScriptedReply r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = "application/json";
  return r;
}

ScriptedReply ScriptedReply::text(int status, std::string body, std::string contentType) {
  ScriptedReply r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

ScriptedReply ScriptedReply::drop() {
  ScriptedReply r;
  r.dropConnection = true;
  return r;
}

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest recorded = record(req);
    const ScriptedReply reply = answer(recorded);
    if (reply.delay.count() > 0) {
      std::unique_lock lock(mutex_);
      stopping_cv_.wait_for(lock, reply.delay, [this] { return stopping_; });
    }
    if (reply.dropConnection) {
      // A provider that fails makes httplib close the socket after the status line and
      // before any body: the answer breaks off the way it does when a server dies.
      res.set_content_provider(1, "text/plain",
                               [](size_t, size_t, httplib::DataSink&) { return false; });
      return;
    }
    res.status = reply.status;
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);
    if (reply.trickle.bytes > 0) {
      const ScriptedReply::Trickle t = reply.trickle;
      res.set_chunked_content_provider(
          reply.contentType, [this, t, sent = size_t(0)](size_t, httplib::DataSink& sink) mutable {
            std::unique_lock lock(mutex_);
            if (stopping_cv_.wait_for(lock, t.every, [this] { return stopping_; })) return false;
            lock.unlock();
            sink.write("x", 1);
            if (++sent >= t.bytes) sink.done();
            return true;
          });
      return;
    }
    res.set_content(reply.body, reply.contentType);
  };
  server_->Get(".*", handle);
  server_->Post(".*", handle);
  server_->Put(".*", handle);
  server_->Delete(".*", handle);
  server_->Patch(".*", handle);
  server_->Options(".*", handle);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("LoopbackServer: cannot bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

QUrl LoopbackServer::baseUrl() const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + (path.starts_with('/') ? "" : "/") + path;
}

void LoopbackServer::on(const std::string& method, const std::string& path, ScriptedReply reply) {
  on(method, path, [reply](const RecordedRequest&) { return reply; });
}

void LoopbackServer::on(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  defaults_[{method, path}] = std::move(handler);
}

void LoopbackServer::enqueue(const std::string& method, const std::string& path,
                             ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  queues_[{method, path}].push_back(std::move(reply));
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t LoopbackServer::requestCount(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return size_t(std::count_if(requests_.begin(), requests_.end(),
                              [&](const RecordedRequest& r) { return r.path == path; }));
}

void LoopbackServer::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

ScriptedReply LoopbackServer::answer(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    for (const std::string& m : {request.method, std::string("*")}) {
      auto q = queues_.find({m, request.path});
      if (q != queues_.end() && !q->second.empty()) {
        ScriptedReply r = std::move(q->second.front());
        q->second.pop_front();
        return r;
      }
    }
    for (const std::string& m : {request.method, std::string("*")}) {
      auto d = defaults_.find({m, request.path});
      if (d != defaults_.end()) {
        handler = d->second;
        break;
      }
    }
  }
  // Handlers run outside the lock so they may look at requests() themselves.
  if (handler) return handler(request);
  return ScriptedReply::text(404, "no route for " + request.method + " " + request.path);
}

}  // namespace orv::test
