// The sample exam pages of the dev exam server: pages that behave like an online form.
//
//   GET  /exam/<code>                  -> 302 to /exam/<code>/viewform
//   GET  /exam/<code>/viewform         the form: text, e-mail, number and textarea answers,
//                                      choice buttons (role "radio"), "Kirim", links, iframe,
//                                      window.open buttons
//   GET|POST /exam/<code>/formResponse "Jawaban Anda telah direkam", "Lihat skor" added later
//   GET  /exam/<code>/frame            page for the form's iframe
//   GET  /exam/<code>/embed            page with an iframe of a blocked host
//   GET  /exam/<code>/busy/<n>         503 for the first n requests, then the form
//   The same under /forms/d/e/<id>/... (the path shape of Google Forms).
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
class Server;
}

namespace orv::dev {

struct PageReply {
  int status = 200;
  std::string contentType = "text/html; charset=utf-8";
  std::string body;
  std::string location;  // for redirects
};

class ExamPages {
 public:
  explicit ExamPages(std::filesystem::path pagesDir);

  // The answer for a request path, or nothing when the path is not one of these pages.
  std::optional<PageReply> answer(const std::string& method, const std::string& path);

 private:
  PageReply page(const std::string& file, const std::string& code, const std::string& base,
                 const std::map<std::string, std::string>& extra = {}) const;

  std::filesystem::path pagesDir_;
  std::mutex mutex_;
  std::map<std::string, int> busyServed_;  // per busy path: 503s answered so far
};

// Serves `pages` on `server` (GET and POST under /exam/ and /forms/d/).
void registerExamPages(httplib::Server& server, std::shared_ptr<ExamPages> pages);

}  // namespace orv::dev
