#include "host/windows/startup.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/common/child_commands.h"
#include "host/windows/lockdown.h"

namespace orv::host::win {

namespace {

bool OnInteractiveDesktop() {
  const HDESK desktop = GetThreadDesktop(GetCurrentThreadId());
  if (desktop == nullptr) return false;
  wchar_t name[128] = {};
  DWORD needed = 0;
  if (!GetUserObjectInformationW(desktop, UOI_NAME, name, sizeof(name), &needed)) return false;
  name[127] = L'\0';
  return IsInteractiveDesktopName(name);
}

LONG WINAPI RestoreOnCrash(EXCEPTION_POINTERS*) {
  ReleaseLockdown();
  return EXCEPTION_CONTINUE_SEARCH;
}

void RestoreAtExit() { ReleaseLockdown(); }

void RestoreOnSignal(int signal) {
  ReleaseLockdown();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

BOOL WINAPI RestoreOnConsoleEvent(DWORD) {
  ReleaseLockdown();
  return FALSE;
}

RelaunchResult RelaunchOnDefaultDesktop(const wchar_t* commandLineTail) {
  const std::wstring_view tail = commandLineTail != nullptr ? commandLineTail : L"";
  if (SuppressesRelaunch(tail) || OnInteractiveDesktop()) return {};

  wchar_t exePath[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, exePath, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};

  std::wstring commandLine = BuildRelaunchCommandLine(exePath, tail);
  wchar_t desktop[] = L"WinSta0\\Default";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.lpDesktop = desktop;
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(exePath, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &child)) {
    return {};
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(child.hProcess, &exitCode);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  // Whatever the child left behind, even after a crash.
  ReleaseLockdown();
  return {true, exitCode};
}

void InstallRestoreHandlers() {
  SetUnhandledExceptionFilter(&RestoreOnCrash);
  SetConsoleCtrlHandler(&RestoreOnConsoleEvent, TRUE);
  std::atexit(&RestoreAtExit);
  std::signal(SIGABRT, &RestoreOnSignal);
  std::signal(SIGTERM, &RestoreOnSignal);
  std::signal(SIGINT, &RestoreOnSignal);
}

void AttachConsoleIfAny() {
  if (AttachConsole(ATTACH_PARENT_PROCESS) || !IsDebuggerPresent()) return;
  if (AllocConsole()) {
    FILE* unused = nullptr;
    freopen_s(&unused, "CONOUT$", "w", stdout);
    freopen_s(&unused, "CONOUT$", "w", stderr);
  }
}

}  // namespace orv::host::win
