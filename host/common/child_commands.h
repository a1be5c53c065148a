// Command lines of the child processes the host starts, and the small text tests of
// start-up. Wide strings: the Windows host passes them straight to the API.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv::host {

inline constexpr std::wstring_view kOnDefaultDesktopFlag = L"--on-default-desktop";
inline constexpr std::wstring_view kNoRelaunchFlag = L"--no-default-desktop-relaunch";

// A plain substring test on the raw command-line tail, not an argument parse.
bool SuppressesRelaunch(std::wstring_view commandLineTail);

// "Default", ignoring case.
bool IsInteractiveDesktopName(std::wstring_view desktopName);

// "<exe>" --on-default-desktop[ <tail>]
std::wstring BuildRelaunchCommandLine(std::wstring_view exePath, std::wstring_view tail);

// Whether `path` can be put between double quotes on a cmd.exe line without cmd.exe reading
// anything in it: no double quote (ends the quoting), no % or ! (variable expansion happens
// inside quotes), no ^, and no control character (CR and LF end the command).
bool IsCmdQuotable(std::wstring_view path);

// A child started elevated: the program by its full path in the system folder (never found
// through the search path, where a planted cmd.exe or ping.exe could stand first) and its
// whole command line.
struct ChildCommand {
  std::wstring application;
  std::wstring commandLine;
};

// "<sys>\cmd.exe" /s /c ""<sys>\ping.exe" 127.0.0.1 -n 3 > nul & rd /s /q "<folder>""; none
// when the folder is empty or either path is not quotable. /s makes cmd.exe drop exactly the
// outer pair of quotes, whatever the paths hold.
std::optional<ChildCommand> BuildSessionWipeCommand(std::wstring_view systemFolder,
                                                    std::wstring_view folder);

// "<sys>\cmd.exe" /s /c ""<sys>\ping.exe" 127.0.0.1 -n 2 > nul & start "" "<P>" /SILENT ...
// /LOG="<L>""; none when P is empty or a path is not quotable (an empty log path is allowed).
std::optional<ChildCommand> BuildInstallerCommand(std::wstring_view systemFolder,
                                                  std::wstring_view installerPath,
                                                  std::wstring_view logPath);

}  // namespace orv::host
