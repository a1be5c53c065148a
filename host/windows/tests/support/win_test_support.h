// What the Windows host tests share: the registry rows they check, helper processes, runs
// of the host program with a script for the test module, temporary folders.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "policy_check.h"

namespace orv::test {

// The folder of the running test program: the test bed with the host, helpers, data\app.so.
std::filesystem::path TestbedFolder();

// A temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string ReadText(const std::filesystem::path& path);
void WriteText(const std::filesystem::path& path, const std::string& text);
// Polls until `path` exists; false after `timeout`.
bool WaitForFile(const std::filesystem::path& path, std::chrono::milliseconds timeout);
bool WaitUntilGone(const std::filesystem::path& path, std::chrono::milliseconds timeout);

// A helper program of the test bed, started and waited for until it is ready (it creates
// the file passed as its first argument); ended when this object goes.
class HelperProcess {
 public:
  // `arguments` follow the ready file on its command line.
  explicit HelperProcess(const std::wstring& exeName, const std::wstring& arguments = L"");
  ~HelperProcess();
  DWORD pid() const { return info_.dwProcessId; }
  bool ready() const { return ready_; }
  // Its top-level windows (of `className`, when given).
  std::vector<HWND> Windows(const wchar_t* className = nullptr) const;

 private:
  TempFolder folder_;
  PROCESS_INFORMATION info_{};
  bool ready_ = false;
};

// One run of orv_exam_browser.exe with a script for the test module.
struct HostRun {
  std::vector<std::string> script;
  std::filesystem::path program;  // the host executable; empty: the test bed's
  std::wstring arguments = L"--no-default-desktop-relaunch";
  std::vector<std::pair<std::wstring, std::wstring>> environment;
  const wchar_t* desktop = nullptr;     // STARTUPINFO desktop, e.g. L"WinSta0\\Other"
  std::filesystem::path currentFolder;  // the host's current folder; empty: this process's
  bool noChildProcesses = false;        // in a job that lets the host start no process of its own

  struct Result {
    bool started = false;
    bool timedOut = false;
    bool jobRefused = false;  // noChildProcesses could not be arranged
    DWORD exitCode = 0;
    std::vector<std::string> log;
    // Log lines starting with `prefix`.
    std::vector<std::string> Lines(const std::string& prefix) const;
  };
  // Starts the host and waits for it to end (at most `timeout`, then it is killed).
  Result Run(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
};

// A file's or folder's owner and DACL as text: "owner=<SID> protected=<0|1>" and one
// " <SID>:<flags>:<mask>" per allowed ACE; "unreadable" when the query fails.
std::string DescribeSecurity(const std::filesystem::path& path);
// The description of a folder that only SYSTEM and Administrators can write.
std::string TrustedFolderSecurity();
// Whether this system keeps a DACL set on a file or folder (Wine does not: it derives one
// from the Unix mode bits).
bool SystemKeepsFileDacls();
// Replaces the DACL with the one in `sddl` (protected when it says "P").
bool SetSecurity(const std::filesystem::path& path, const wchar_t* sddl);

// The text between <tag> and </tag>, or empty.
std::string XmlElement(const std::string& xml, const std::string& tag);

// The session file folder of the host, and its two files.
std::filesystem::path SessionFolder();
std::filesystem::path MarkerFile();
std::filesystem::path OverrideFile();

}  // namespace orv::test
