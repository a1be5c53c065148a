// The Windows host program: relaunch on the interactive desktop, restore handlers, console,
// COM, the kiosk window and the message loop.
#include <windows.h>

#include <cstdio>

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

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t* commandLineTail, int) {
  RestrictDllSearch();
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
