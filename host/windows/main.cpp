// The Windows host program: relaunch on the interactive desktop, restore handlers, console,
// COM, the kiosk window and the message loop.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/toolkit_environment.h"
#include "host/windows/device_services.h"
#include "host/windows/engine_project.h"
#include "host/windows/host_window.h"
#include "host/windows/lockdown.h"
#include "host/windows/machine_folder.h"
#include "host/windows/process_family.h"
#include "host/windows/program_folder.h"
#include "host/windows/startup.h"
#include "host/windows/system_library.h"
#include "host/windows/text_conversion.h"
#include "orv/build_settings.h"

using namespace orv::host::win;

namespace {

// Product builds load the module and its toolkit from a clean slate. Both the process block
// (which the engine's helper processes inherit) and this C runtime's copy are cleared; the
// toolkit's runtime reads the block when it loads, after this.
void DropToolkitVariables() {
  if (!orv::host::ClearsToolkitVariables()) return;
  std::vector<std::wstring> names;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    std::vector<std::wstring_view> entries;
    for (const wchar_t* e = block; *e; e += entries.back().size() + 1) entries.emplace_back(e);
    names = orv::host::ToolkitVariablesIn(entries);
    FreeEnvironmentStringsW(block);
  }
  for (const std::wstring& name : names) {
    SetEnvironmentVariableW(name.c_str(), nullptr);
    _wputenv((name + L"=").c_str());
  }
}

}  // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t* commandLineTail, int) {
  RestrictDllSearch();
  DropToolkitVariables();
  if (const unsigned long host = SessionWipeParent()) {
    WipeSessionFolderAfter(host);
    return 0;
  }
  const RelaunchResult relaunch = RelaunchOnDefaultDesktop(commandLineTail);
  if (relaunch.relaunched) ExitProcess(relaunch.exitCode);

  InstallRestoreHandlers();
  AttachConsoleIfAny();
  // Elevated, the host would run whatever a student put into a folder they can write. Test
  // builds run from their build tree.
  if constexpr (!orv::build::kTestOverrides) {
    const std::wstring writable = FirstWritableProgramPath();
    if (!writable.empty()) {
      std::fprintf(stderr,
                   "[Host] Program tidak dijalankan: %s dapat diubah oleh pengguna selain "
                   "administrator.\n",
                   WideToUtf8(writable).c_str());
      return 1;
    }
  }
  // Before the module starts anything: its children and theirs are the host's family.
  FormHostProcessFamily();
  // Before the module exists: it writes its shared files and stages installers there.
  SecureMachineFolders();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  auto window = std::make_unique<HostWindow>(BuildEngineProject());
  if (!window->Create(L"Talvexor Exam Browser", {0, 0},
                      {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)})) {
    ReleaseLockdown();
    return 1;
  }
  window->SetQuitOnClose(true);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  ReleaseLockdown();
  CoUninitialize();
  window.reset();
  return 0;
}
