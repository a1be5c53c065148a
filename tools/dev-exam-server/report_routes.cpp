// Problem reports (error reports and one-hour activity reports):
//   POST /api/report-error   stores the JSON body as one file in the report folder and
//                            answers {"success": true, "message": ...}
//   GET  /dev/reports        every stored report, oldest first (for demos and tests)
// File names are made here (time and sequence number); nothing from the request goes into
// a path.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "tools/dev-exam-server/dev_server.h"

namespace orv::dev {

namespace {

namespace fs = std::filesystem;

void answer(httplib::Response& res, int status, bool success, const std::string& message) {
  nlohmann::ordered_json body;
  body["success"] = success;
  body["message"] = message;
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

struct ReportStore {
  fs::path folder;
  std::mutex mutex;
  unsigned sequence = 0;
};

}  // namespace

void registerReportRoutes(DevServer& server) {
  auto store = std::make_shared<ReportStore>();
  store->folder = server.options.reportDir.empty()
                      ? fs::temp_directory_path() / "dev-exam-server-reports"
                      : fs::path(server.options.reportDir);

  server.exam.Post(
      "/api/report-error", [store](const httplib::Request& req, httplib::Response& res) {
        const auto body = nlohmann::ordered_json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object())
          return answer(res, 400, false, "Laporan harus berupa objek JSON");
        std::lock_guard lock(store->mutex);
        std::error_code ec;
        fs::create_directories(store->folder, ec);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
        char name[64];
        std::snprintf(name, sizeof name, "report-%lld-%04u.json", static_cast<long long>(ms),
                      ++store->sequence);
        std::ofstream out(store->folder / name, std::ios::binary);
        out << body.dump(2) << "\n";
        if (!out) return answer(res, 500, false, "Laporan tidak dapat disimpan");
        answer(res, 200, true, "Laporan diterima server pengembangan (" + std::string(name) + ")");
      });

  server.exam.Get("/dev/reports", [store](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(store->mutex);
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(store->folder, ec))
      if (entry.path().extension() == ".json") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    auto list = nlohmann::ordered_json::array();
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      list.push_back(nlohmann::ordered_json::parse(in, nullptr, false));
    }
    res.set_content(list.dump(), "application/json");
  });
}

}  // namespace orv::dev
