#include "tools/dev-exam-server/exam_pages.h"

#include <httplib.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

namespace orv::dev {

namespace {

// Codes are spliced into the pages, so only plain identifier characters are accepted.
const std::regex kExamPath(R"(^(/exam/([A-Za-z0-9_-]{1,64}))(/[A-Za-z]+)?(/([0-9]{1,3}))?/?$)");
const std::regex kFormsPath(R"(^(/forms/d/e/([A-Za-z0-9_-]{1,64}))(/[A-Za-z]+)(/([0-9]{1,3}))?$)");

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

ExamPages::ExamPages(std::filesystem::path pagesDir) : pagesDir_(std::move(pagesDir)) {}

PageReply ExamPages::page(const std::string& file, const std::string& code, const std::string& base,
                          const std::map<std::string, std::string>& extra) const {
  std::ifstream in(pagesDir_ / file, std::ios::binary);
  if (!in) return {500, "text/plain; charset=utf-8", "page missing: " + file, {}};
  std::ostringstream text;
  text << in.rdbuf();
  std::string body = text.str();
  replaceAll(body, "{{CODE}}", code);
  replaceAll(body, "{{BASE}}", base);
  for (const auto& [k, v] : extra) replaceAll(body, "{{" + k + "}}", v);
  return {200, "text/html; charset=utf-8", std::move(body), {}};
}

std::optional<PageReply> ExamPages::answer(const std::string& method, const std::string& path) {
  std::smatch m;
  const bool examShape = std::regex_match(path, m, kExamPath);
  if (!examShape && !std::regex_match(path, m, kFormsPath)) return std::nullopt;
  const std::string base = m[1];
  const std::string code = m[2];
  const std::string action = m[3].matched ? m[3].str() : "";
  const std::string number = m[5].matched ? m[5].str() : "";

  if (action == "/formResponse" && number.empty()) return page("response.html", code, base);
  if (method != "GET") return std::nullopt;
  if (action.empty() && number.empty()) return PageReply{302, "text/plain", "", base + "/viewform"};
  if (!number.empty() && action != "/busy") return std::nullopt;
  if (action == "/viewform") return page("form.html", code, base);
  if (action == "/frame") return page("frame.html", code, base);
  if (action == "/embed") return page("embed.html", code, base);
  if (action == "/lampiran") return page("lampiran.html", code, base);
  if (action == "/busy") {
    const int times = number.empty() ? 1 : std::stoi(number);
    int served;
    {
      std::lock_guard lock(mutex_);
      served = busyServed_[path]++;
    }
    if (served < times) {
      PageReply busy = page("busy.html", code, base, {{"LEFT", std::to_string(times - served)}});
      busy.status = 503;
      return busy;
    }
    return page("form.html", code, base);
  }
  return std::nullopt;
}

void registerExamPages(httplib::Server& server, std::shared_ptr<ExamPages> pages) {
  auto handler = [pages](const httplib::Request& req, httplib::Response& res) {
    const auto reply = pages->answer(req.method, req.path);
    if (!reply) {
      res.status = 404;
      res.set_content("not found", "text/plain; charset=utf-8");
      return;
    }
    res.status = reply->status;
    if (!reply->location.empty()) res.set_header("Location", reply->location);
    res.set_header("Cache-Control", "no-store");
    res.set_content(reply->body, reply->contentType.c_str());
  };
  for (const char* pattern : {R"(/exam/.*)", R"(/forms/d/.*)"}) {
    server.Get(pattern, handler);
    server.Post(pattern, handler);
  }
}

}  // namespace orv::dev
