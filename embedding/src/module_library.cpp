#include "orv/module_library.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace orv {

namespace {

#if defined(_WIN32)
std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                              static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                      wide.data(), n);
  return wide;
}

std::string lastErrorText() {
  DWORD code = GetLastError();
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n > 0 && buffer) {
    int len =
        WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    text.resize(static_cast<size_t>(len > 0 ? len : 0));
    if (len > 0) {
      WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), text.data(), len, nullptr,
                          nullptr);
    }
  }
  if (buffer) LocalFree(buffer);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return "error " + std::to_string(code) + (text.empty() ? "" : " (" + text + ")");
}

void* loadLibrary(const std::string& path, std::string& why) {
  std::wstring wide = widen(path);
  if (wide.empty()) {
    why = "the path is not valid UTF-8";
    return nullptr;
  }
  // The module's own dependencies from its folder and the system folder only, never from
  // the executable's folder, the current folder or PATH.
  HMODULE module = LoadLibraryExW(wide.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) why = lastErrorText();
  return module;
}

void* findSymbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void unloadLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* loadLibrary(const std::string& path, std::string& why) {
  dlerror();
  // Bound lazily, as a program's own libraries are: binding every symbol of the web engine's
  // libraries up front took about 7 ms of the start. The module is linked with no undefined
  // symbols, and its package names the library versions it was built against.
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) {
    const char* text = dlerror();
    why = text ? text : "unknown error";
  }
  return handle;
}

void* findSymbol(void* handle, const char* name) { return dlsym(handle, name); }

void unloadLibrary(void* handle) { dlclose(handle); }
#endif

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

std::unique_ptr<ModuleLibrary> ModuleLibrary::open(const std::string& path, std::string* error) {
  std::string why;
  void* handle = loadLibrary(path, why);
  if (!handle) {
    setError(error, "cannot load application module " + path + ": " + why);
    return nullptr;
  }

  auto getApi =
      reinterpret_cast<OrvGetEmbedderApiFn>(findSymbol(handle, ORV_GET_EMBEDDER_API_SYMBOL));
  if (!getApi) {
    unloadLibrary(handle);
    setError(error, "application module " + path + " has no " ORV_GET_EMBEDDER_API_SYMBOL);
    return nullptr;
  }

  OrvEmbedderApi api;
  std::memset(&api, 0, sizeof(api));
  api.struct_size = sizeof(api);
  if (!getApi(ORV_EMBEDDER_ABI_VERSION, &api)) {
    unloadLibrary(handle);
    setError(error, "application module " + path + " does not support ABI version " +
                        std::to_string(ORV_EMBEDDER_ABI_VERSION));
    return nullptr;
  }
  if (api.struct_size < ORV_EMBEDDER_API_CORE_SIZE) {
    unloadLibrary(handle);
    setError(error, "application module " + path + " returned an incomplete API table (" +
                        std::to_string(api.struct_size) + " of " +
                        std::to_string(ORV_EMBEDDER_API_CORE_SIZE) + " bytes)");
    return nullptr;
  }
  // Entries the module did not fill (an older module) are missing, whatever it left there.
  if (api.struct_size < sizeof(api)) {
    std::memset(reinterpret_cast<char*>(&api) + api.struct_size, 0, sizeof(api) - api.struct_size);
  } else {
    api.struct_size = sizeof(api);
  }

  return std::unique_ptr<ModuleLibrary>(new ModuleLibrary(handle, path, api));
}

ModuleLibrary::ModuleLibrary(void* handle, std::string path, const OrvEmbedderApi& api)
    : handle_(handle), path_(std::move(path)), api_(api) {}

ModuleLibrary::~ModuleLibrary() {
  if (handle_) unloadLibrary(handle_);
}

}  // namespace orv
