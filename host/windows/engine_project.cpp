#include "host/windows/engine_project.h"

#include <windows.h>

#include <shellapi.h>

#include "host/windows/text_conversion.h"

namespace orv::host::win {

EngineProject BuildEngineProject() {
  EngineProject project;
  project.assetsPath = L"data\\assets";
  project.icuDataPath = L"data\\icudtl.dat";
  project.modulePath = L"data\\app.so";
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv != nullptr) {
    for (int i = 1; i < count; ++i) project.arguments.push_back(WideToUtf8(argv[i]));
    LocalFree(argv);
  }
  return project;
}

std::wstring ExecutableFolder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  std::wstring folder(path, n);
  const size_t slash = folder.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

}  // namespace orv::host::win
