// Loads the application module (data/app.so) and fetches its C ABI table. The host's only
// dependency on how the module is built.
#pragma once

#include <memory>
#include <string>

#include "orv/embedder.h"

namespace orv {

class ModuleLibrary {
 public:
  // Opens the library at `path` (UTF-8) and asks it for ABI version
  // ORV_EMBEDDER_ABI_VERSION. On failure returns nullptr and sets *error to one line saying
  // what failed (file missing or not loadable, symbol missing, version refused).
  static std::unique_ptr<ModuleLibrary> open(const std::string& path, std::string* error);
  ~ModuleLibrary();  // unloads the library
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;

  const OrvEmbedderApi& api() const { return api_; }
  const std::string& path() const { return path_; }

 private:
  ModuleLibrary(void* handle, std::string path, const OrvEmbedderApi& api);
  void* handle_;
  std::string path_;
  OrvEmbedderApi api_;
};

}  // namespace orv
