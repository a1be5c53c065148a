#include "host/common/child_commands.h"

namespace orv::host {

namespace {

wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c; }

bool EqualsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::wstring Quoted(std::wstring_view s) {
  std::wstring out = L"\"";
  out += s;
  out += L'"';
  return out;
}

}  // namespace

bool SuppressesRelaunch(std::wstring_view tail) {
  return tail.find(kOnDefaultDesktopFlag) != std::wstring_view::npos ||
         tail.find(kNoRelaunchFlag) != std::wstring_view::npos;
}

bool IsInteractiveDesktopName(std::wstring_view name) {
  return EqualsIgnoringAsciiCase(name, L"Default");
}

std::wstring BuildRelaunchCommandLine(std::wstring_view exePath, std::wstring_view tail) {
  std::wstring line = Quoted(exePath);
  line += L' ';
  line += kOnDefaultDesktopFlag;
  if (!tail.empty()) {
    line += L' ';
    line += tail;
  }
  return line;
}

bool IsCmdQuotable(std::wstring_view path) {
  for (const wchar_t c : path) {
    if (c < 0x20 || c == 0x7F) return false;
    if (c == L'"' || c == L'%' || c == L'!' || c == L'^') return false;
  }
  return true;
}

namespace {

// cmd.exe /s /c "<ping> 127.0.0.1 -n <count> > nul & <then>", both programs by full path.
std::optional<ChildCommand> PingThen(std::wstring_view systemFolder, std::wstring_view count,
                                     std::wstring_view then) {
  if (systemFolder.empty() || !IsCmdQuotable(systemFolder)) return std::nullopt;
  std::wstring folder(systemFolder);
  if (folder.back() == L'\\') folder.pop_back();
  ChildCommand command;
  command.application = folder + L"\\cmd.exe";
  command.commandLine = Quoted(command.application) + L" /s /c \"" +
                        Quoted(folder + L"\\ping.exe") + L" 127.0.0.1 -n " + std::wstring(count) +
                        L" > nul & " + std::wstring(then) + L'"';
  return command;
}

}  // namespace

std::optional<ChildCommand> BuildSessionWipeCommand(std::wstring_view systemFolder,
                                                    std::wstring_view folder) {
  if (folder.empty() || !IsCmdQuotable(folder)) return std::nullopt;
  return PingThen(systemFolder, L"3", L"rd /s /q " + Quoted(folder));
}

std::optional<ChildCommand> BuildInstallerCommand(std::wstring_view systemFolder,
                                                  std::wstring_view installerPath,
                                                  std::wstring_view logPath) {
  if (installerPath.empty() || !IsCmdQuotable(installerPath) || !IsCmdQuotable(logPath)) {
    return std::nullopt;
  }
  std::wstring start = L"start \"\" ";
  start += Quoted(installerPath);
  start += L" /SILENT /SUPPRESSMSGBOXES /NORESTART /TASKS=desktopicon,installagent /LOG=";
  start += Quoted(logPath);
  return PingThen(systemFolder, L"2", start);
}

}  // namespace orv::host
