// The web runtime installers the browser downloads when a PC has none: the bootstrappers and
// the offline installer, served from --installers-dir (404 while a file is not there). Only
// the fixed names are served, so no request can reach another file of the folder.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "tools/dev-exam-server/dev_server.h"

namespace orv::dev {

void registerInstallerRoutes(DevServer& server) {
  // Route -> file in the folder. The Microsoft one stands in for Microsoft's download link in
  // the dev build, so the demo never reaches the internet.
  const std::pair<const char*, const char*> routes[] = {
      {"/MicrosoftEdgeWebview2Setup.exe", "MicrosoftEdgeWebview2Setup.exe"},
      {"/microsoft/MicrosoftEdgeWebview2Setup.exe", "MicrosoftEdgeWebview2Setup_ms.exe"},
      {"/MicrosoftEdgeWebView2RuntimeInstallerX64.exe",
       "MicrosoftEdgeWebView2RuntimeInstallerX64.exe"},
  };
  for (const auto& [route, name] : routes) {
    const std::string file = name;
    server.exam.Get(route, [&server, file](const httplib::Request&, httplib::Response& res) {
      const std::string dir = server.options.installersDir;
      const std::filesystem::path path = std::filesystem::path(dir) / file;
      std::error_code error;
      if (dir.empty() || !std::filesystem::is_regular_file(path, error)) {
        res.status = 404;
        res.set_content("installer not available", "text/plain");
        return;
      }
      std::ifstream in(path, std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      res.set_content(bytes.str(), "application/octet-stream");
    });
  }
}

}  // namespace orv::dev
