// The update check and what it offers:
//   GET  /api/check-update?app=windows&version_code=N   the answer of the update plan's mode
//   GET  /dev/setup/Talvexor_Exam_Windows_Setup_v232.exe  the setup file (HEAD too)
//   GET  /win                                            the fallback install script (unsigned
//                                                        unless a test posted another)
//   POST /dev/fallback-script                            the body becomes the script /win serves
//   GET  /dev/update                                     the mode and the setup file's facts
//
// Modes (--update MODE, or POST /dev/failures?update=MODE):
//   none            no update (the default)
//   update          version 232 with the setup file, its exact size and SHA-256
//   wrong-hash      the same with a SHA-256 that matches nothing
//   no-hash         the same without "sha256"
//   upper-hash      the SHA-256 in upper case with a trailing blank
//   head-length     "file_bytes" 0; HEAD of the setup file carries Content-Length
//   head-no-length  "file_bytes" 0; HEAD of the setup file has no Content-Length
//   garbage         200 with a body that is not JSON
//   bad-code        "latest_version_code" as a string
//   bytes-string    "file_bytes" as a string
//   cut             the setup file's download breaks off half-way
//   text-file       the setup file is replaced by a text file (whose SHA-256 is announced)
//   error           500
//   slow            answers after the slow delay (longer than the client waits)
//   downgrade       "latest_version_code" 230, below this build's
//   deep-notes      "release_notes" nested 5,000 arrays deep (a short reply)
//   huge-notes      "release_notes" nested 300,000 arrays deep (a 600 KB reply)
//   oversize        "file_bytes" announces half of what the setup download sends
//
// The setup file is made once at start-up: a PE from the MinGW build (or --setup-pe), padded
// with zeros above the 1,000,000-byte limit, so it passes the browser's checks.
#include <openssl/sha.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "tools/dev-exam-server/dev_server.h"

#ifndef ORV_DEV_SETUP_PE
#define ORV_DEV_SETUP_PE ""
#endif

namespace orv::dev {

namespace {

constexpr int kOfferedCode = 232;
constexpr char kOfferedName[] = "2.2.12";
constexpr size_t kSetupSize = 1300000;
const std::string kSetupName = "Talvexor_Exam_Windows_Setup_v232.exe";

const std::set<std::string> kModes = {
    "none",           "update",  "wrong-hash", "no-hash",      "upper-hash", "head-length",
    "head-no-length", "garbage", "bad-code",   "bytes-string", "cut",        "text-file",
    "error",          "slow",    "downgrade",  "deep-notes",   "huge-notes", "oversize"};

std::string sha256Hex(const std::string& data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

// A minimal DOS header with a PE signature, for builds without the MinGW compiler.
std::string bareMzFile() {
  std::string s(0x80, '\0');
  s[0] = 'M';
  s[1] = 'Z';
  s[0x3c] = 0x40;
  s.replace(0x40, 4, std::string("PE\0\0", 4));
  return s;
}

struct SetupFiles {
  std::string setup;  // the padded PE
  std::string setupHash;
  std::string text;  // what "text-file" serves instead
  std::string textHash;
  std::string source;  // where the PE came from
};

std::shared_ptr<SetupFiles> makeSetupFiles(const Options& o) {
  auto files = std::make_shared<SetupFiles>();
  const std::string pe = o.setupPe.empty() ? std::string(ORV_DEV_SETUP_PE) : o.setupPe;
  std::ifstream in(pe, std::ios::binary);
  if (!pe.empty() && in) {
    files->setup.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    files->source = pe;
  }
  if (files->setup.size() < 2 || files->setup.compare(0, 2, "MZ") != 0) {
    if (!pe.empty())
      std::cerr << "[dev-exam-server] " << pe << " is not a Windows program; serving a bare MZ file"
                << std::endl;
    files->setup = bareMzFile();
    files->source = "bare MZ header";
  }
  if (files->setup.size() < kSetupSize) files->setup.resize(kSetupSize, '\0');
  files->setupHash = sha256Hex(files->setup);
  files->text = "Ini bukan program setup, hanya berkas teks.\n";
  files->textHash = sha256Hex(files->text);
  return files;
}

nlohmann::ordered_json checkAnswer(const std::string& mode, const SetupFiles& files,
                                   const std::string& baseUrl) {
  nlohmann::ordered_json a;
  if (mode == "none") {
    a["has_update"] = false;
    a["latest_version_code"] = 231;
    a["latest_version_name"] = "2.2.11";
    return a;
  }
  const bool text = mode == "text-file";
  a["has_update"] = true;
  a["latest_version_code"] = kOfferedCode;
  a["latest_version_name"] = kOfferedName;
  a["download_url"] = baseUrl + "/dev/setup/" + kSetupName;
  a["file_size"] = "1.2 MB";
  a["file_bytes"] = text ? files.text.size() : files.setup.size();
  a["sha256"] = text ? files.textHash : files.setupHash;
  a["release_notes"] = "Perbaikan kestabilan mode ujian dan pembaruan daftar situs terblokir.";
  a["released_at"] = "2026-12-20";
  if (mode == "wrong-hash") a["sha256"] = std::string(64, 'a');
  if (mode == "no-hash") a.erase("sha256");
  if (mode == "upper-hash") {
    std::string upper = files.setupHash;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    a["sha256"] = upper + " ";
  }
  if (mode == "head-length" || mode == "head-no-length") a["file_bytes"] = 0;
  if (mode == "bad-code") a["latest_version_code"] = "232";
  if (mode == "bytes-string") a["file_bytes"] = std::to_string(files.setup.size());
  if (mode == "downgrade") a["latest_version_code"] = 230;
  if (mode == "oversize") a["file_bytes"] = files.setup.size() / 2;
  return a;
}

}  // namespace

bool UpdatePlan::isMode(const std::string& mode) { return kModes.count(mode) > 0; }

void UpdatePlan::set(std::string mode) {
  std::lock_guard lock(mutex_);
  mode_ = std::move(mode);
}

std::string UpdatePlan::mode() const {
  std::lock_guard lock(mutex_);
  return mode_;
}

void registerUpdateRoutes(DevServer& server) {
  auto files = makeSetupFiles(server.options);

  server.exam.Get(
      "/api/check-update", [&server, files](const httplib::Request&, httplib::Response& res) {
        const std::string mode = server.updates.mode();
        if (mode == "slow") std::this_thread::sleep_for(server.options.slowDelay);
        if (mode == "error") {
          res.status = 500;
          res.set_content(R"({"message":"internal error"})", "application/json");
          return;
        }
        if (mode == "garbage") {
          res.set_content("<html>not json</html>", "text/html");
          return;
        }
        if (mode == "deep-notes" || mode == "huge-notes") {
          // Spliced as text: the JSON library itself would recurse that deep.
          const size_t depth = mode == "deep-notes" ? 5000 : 300000;
          std::string body = checkAnswer("update", *files, server.baseUrl()).dump();
          body.insert(body.size() - 1,
                      ",\"release_notes\":" + std::string(depth, '[') + std::string(depth, ']'));
          res.set_content(body, "application/json");
          return;
        }
        res.set_content(checkAnswer(mode, *files, server.baseUrl()).dump(), "application/json");
      });

  server.exam.Get("/dev/setup/" + kSetupName, [&server, files](const httplib::Request& req,
                                                               httplib::Response& res) {
    const std::string mode = server.updates.mode();
    if (mode == "text-file") {
      res.set_content(files->text, "text/plain");
      return;
    }
    if (req.method == "HEAD" && mode == "head-no-length") {
      // A chunked answer: the headers carry no Content-Length.
      res.set_chunked_content_provider("application/octet-stream",
                                       [](size_t, httplib::DataSink& sink) {
                                         sink.done();
                                         return true;
                                       });
      return;
    }
    if (mode == "cut") {
      res.set_content_provider(files->setup.size(), "application/octet-stream",
                               [files](size_t offset, size_t length, httplib::DataSink& sink) {
                                 if (offset >= files->setup.size() / 2) return false;  // break off
                                 const size_t n = std::min<size_t>(length, 64 * 1024);
                                 sink.write(files->setup.data() + offset, n);
                                 return true;
                               });
      return;
    }
    res.set_content(files->setup, "application/octet-stream");
  });

  auto script = std::make_shared<std::pair<std::mutex, std::string>>();
  script->second =
      "# Talvexor Exam Browser: fallback installer (dev exam server, unsigned)\r\n"
      "Write-Output 'dev exam server: nothing to install'\r\n";
  server.exam.Get("/win", [script](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(script->first);
    res.set_content(script->second, "text/plain");
  });
  server.exam.Post("/dev/fallback-script",
                   [script](const httplib::Request& req, httplib::Response& res) {
                     std::lock_guard lock(script->first);
                     script->second = req.body;
                     res.set_content(R"({"ok":true})", "application/json");
                   });

  server.exam.Get("/dev/update", [&server, files](const httplib::Request&, httplib::Response& res) {
    nlohmann::ordered_json d;
    d["mode"] = server.updates.mode();
    d["setup_name"] = kSetupName;
    d["setup_bytes"] = files->setup.size();
    d["setup_sha256"] = files->setupHash;
    d["setup_source"] = files->source;
    res.set_content(d.dump(), "application/json");
  });
}

}  // namespace orv::dev
