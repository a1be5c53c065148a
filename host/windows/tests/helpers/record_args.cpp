// Plays the update installer: writes its arguments, one per line (UTF-8), to the file
// "<its own path>.args.txt".
#include <windows.h>

#include <shellapi.h>

#include <string>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::string text;
  for (int i = 1; i < argc; ++i) {
    char line[2048];
    const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, line, sizeof line, nullptr, nullptr);
    if (n > 0) text += std::string(line, n - 1) + "\n";
  }
  const std::wstring out = std::wstring(self) + L".args.txt";
  const HANDLE file =
      CreateFileW(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  return 0;
}
