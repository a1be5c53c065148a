// --require-request-hash: exam pages only for the exam browser. A request under /exam/ or
// /forms/d/ must carry X-Talvexor-Request-Hash, the lowercase hex HMAC-SHA256 (keyed with
// the signing key) of its absolute URL without fragment; otherwise a plain 403 page asks
// for the exam browser.
#include <openssl/crypto.h>

#include "tools/dev-exam-server/dev_server.h"

namespace orv::dev {

namespace {

constexpr char kHeader[] = "X-Talvexor-Request-Hash";

bool isExamPage(const std::string& path) {
  return path.rfind("/exam/", 0) == 0 || path.rfind("/forms/d/", 0) == 0;
}

const char kRefusal[] =
    "<!doctype html><html lang=\"id\"><head><meta charset=\"utf-8\">"
    "<title>Gunakan Exam Browser</title></head><body>"
    "<h1>Halaman ujian ini hanya dapat dibuka dengan Talvexor Exam Browser.</h1>"
    "<p>Silakan buka ujian melalui aplikasi Talvexor Exam Browser di komputer ujian.</p>"
    "</body></html>";

std::string requestUrl(const httplib::Request& req) {
  // The URL as the browser asked for it: the Host header carries the port, the target the
  // path and query exactly as sent.
  return "http://" + req.get_header_value("Host") + req.target;
}

}  // namespace

void registerRequestHashCheck(DevServer& server) {
  if (!server.options.requireRequestHash) return;
  const std::string key = server.options.signingKey;
  server.exam.set_pre_routing_handler([key](const httplib::Request& req, httplib::Response& res) {
    if (!isExamPage(req.path)) return httplib::Server::HandlerResponse::Unhandled;
    const std::string sent = req.get_header_value(kHeader);
    const std::string expected = hmacSha256Hex(key, requestUrl(req));
    // In constant time, as the resolver compares its signatures.
    if (sent.size() == expected.size() &&
        CRYPTO_memcmp(sent.data(), expected.data(), sent.size()) == 0)
      return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_header("X-Dev-Code", "request-hash");
    res.set_content(kRefusal, "text/html; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  });
}

}  // namespace orv::dev
