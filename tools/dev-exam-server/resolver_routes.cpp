// POST /api/resolve-exam: checks the request's signature and timestamp the way the school's
// exam server does, then answers from the exams file (or with the failure plan's next step).
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tools/dev-exam-server/dev_server.h"

namespace orv::dev {

namespace {

using Json = nlohmann::ordered_json;

bool sameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

void answerJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void replace(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string hmacSha256Hex(const std::string& key, const std::string& message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), int(key.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
  std::string hex;
  char buf[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", digest[i]);
    hex += buf;
  }
  return hex;
}

void registerResolverRoutes(DevServer& server) {
  server.exam.Post("/api/resolve-exam", [&server](const httplib::Request& req,
                                                  httplib::Response& res) {
    const Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("code") || !body["code"].is_string() ||
        !body.contains("timestamp") || !body["timestamp"].is_string()) {
      answerJson(res, 400, {{"success", false}, {"message", "Permintaan tidak lengkap."}});
      return;
    }
    const std::string code = body["code"];
    const std::string timestamp = body["timestamp"];
    res.set_header("X-Dev-Code", code);

    long long ts = 0;
    try {
      ts = std::stoll(timestamp);
    } catch (...) {
      ts = -1;
    }
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    const long long window = server.options.timestampWindow.count() * 1000;
    if (req.get_header_value("X-Request-Timestamp") != timestamp || ts < 0 || ts < now - window ||
        ts > now + window) {
      answerJson(res, 401, {{"success", false}, {"message", "Waktu permintaan tidak valid."}});
      return;
    }
    const std::string expected = hmacSha256Hex(server.options.signingKey, code + ":" + timestamp);
    if (!sameText(req.get_header_value("X-App-Signature"), expected)) {
      answerJson(res, 401, {{"success", false}, {"message", "Tanda tangan tidak valid."}});
      return;
    }

    if (const auto failure = server.failures.next()) {
      if (*failure == "garbage") {
        res.status = 200;
        res.set_content("<html>garbage</html>", "application/json");
      } else if (*failure == "drop") {
        res.set_content_provider(1, "text/plain",
                                 [](size_t, size_t, httplib::DataSink&) { return false; });
      } else if (*failure == "slow") {
        std::this_thread::sleep_for(server.options.slowDelay);
        answerJson(res, 503, {{"success", false}, {"message", "Server lambat (simulasi)."}});
      } else {
        const int status = std::stoi(*failure);
        answerJson(res, status,
                   {{"success", false}, {"message", "Gangguan simulasi " + *failure + "."}});
      }
      return;
    }

    const Json* exam = nullptr;
    if (server.exams.contains(code))
      exam = &server.exams[code];
    else if (server.exams.contains(upper(code)))
      exam = &server.exams[upper(code)];
    if (!exam || !exam->is_object()) {
      answerJson(res, 404,
                 {{"success", false},
                  {"message", "Kode ujian \"" + code + "\" tidak ditemukan di server."}});
      return;
    }
    Json reply = {{"success", true}};
    for (const auto& [key, value] : exam->items()) {
      Json v = value;
      if (v.is_string()) {
        std::string text = v;
        replace(text, "{base}", server.baseUrl());
        v = text;
      }
      reply[key] = v;
    }
    answerJson(res, 200, reply);
  });
}

}  // namespace orv::dev
