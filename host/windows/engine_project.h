// Where the application module and its data lie, and what its entry point receives.
#pragma once

#include <string>
#include <vector>

namespace orv::host::win {

struct EngineProject {
  // Relative to the folder of the executable.
  std::wstring assetsPath;
  std::wstring icuDataPath;
  std::wstring modulePath;
  // Every command-line argument after the program name, UTF-8; one that does not convert
  // is an empty string.
  std::vector<std::string> arguments;
};

// From the process command line, split the standard Windows way.
EngineProject BuildEngineProject();

// The folder of the running executable, with a trailing backslash; empty when unknown.
std::wstring ExecutableFolder();

}  // namespace orv::host::win
