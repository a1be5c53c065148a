// Command lines of the child processes the host starts, and the small text tests of start-up
// and of the foreground guard. Wide strings: the Windows host passes them straight to the API.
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

// cmd.exe /c ping 127.0.0.1 -n 3 > nul & rd /s /q "<folder>"; none when the folder is empty
// or not quotable.
std::optional<std::wstring> BuildSessionWipeCommandLine(std::wstring_view folder);

// cmd.exe /c ping 127.0.0.1 -n 2 > nul & start "" "<P>" /SILENT ... /LOG="<L>"; none when P
// is empty or either path is not quotable (an empty log path is allowed).
std::optional<std::wstring> BuildInstallerCommandLine(std::wstring_view installerPath,
                                                      std::wstring_view logPath);

// The image path of a WebView2 runtime process: ends with \msedgewebview2.exe, ignoring case.
bool IsWebViewRuntimeImage(std::wstring_view imagePath);

}  // namespace orv::host
