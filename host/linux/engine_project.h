// The engine project of the Linux host: the module and its data in "data" beside the
// executable, and the host's arguments passed on.
#pragma once

#include <string>
#include <vector>

#include "orv/embedder.h"

namespace orv::host {

inline constexpr char kAssetFolderName[] = "assets";

struct EngineProject {
  std::string assetsPath;   // data/assets
  std::string icuDataPath;  // data/icudtl.dat
  std::string modulePath;   // data/app.so
  std::vector<std::string> arguments;

  // A view for the C ABI; valid while this object lives and is not changed.
  OrvProject abi() const;

 private:
  mutable std::vector<const char*> argv_;
};

// `executableDir` is the folder of the running program; `argv[1..argc)` are its arguments.
EngineProject BuildEngineProject(const std::string& executableDir, int argc,
                                 const char* const* argv);

}  // namespace orv::host
