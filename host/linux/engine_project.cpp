#include "host/linux/engine_project.h"

namespace orv::host {

OrvProject EngineProject::abi() const {
  argv_.clear();
  for (const std::string& a : arguments) argv_.push_back(a.c_str());
  OrvProject p{};
  p.struct_size = sizeof(OrvProject);
  p.assets_path = assetsPath.c_str();
  p.icu_data_path = icuDataPath.c_str();
  p.module_path = modulePath.c_str();
  p.argument_count = argv_.size();
  p.arguments = argv_.empty() ? nullptr : argv_.data();
  return p;
}

EngineProject BuildEngineProject(const std::string& executableDir, int argc,
                                 const char* const* argv) {
  std::string data = executableDir;
  if (!data.empty() && data.back() != '/') data += '/';
  data += "data";
  EngineProject project;
  project.assetsPath = data + "/" + kAssetFolderName;
  project.icuDataPath = data + "/icudtl.dat";
  project.modulePath = data + "/app.so";
  for (int i = 1; i < argc; ++i) project.arguments.emplace_back(argv[i] ? argv[i] : "");
  return project;
}

}  // namespace orv::host
