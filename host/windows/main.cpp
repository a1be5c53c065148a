// The Windows host program: relaunch on the interactive desktop, restore handlers, console,
// COM, the kiosk window and the message loop.
#include <windows.h>

#include "host/windows/engine_project.h"
#include "host/windows/host_window.h"
#include "host/windows/lockdown.h"
#include "host/windows/machine_folder.h"
#include "host/windows/startup.h"

using namespace orv::host::win;

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t* commandLineTail, int) {
  // After a power cut: undo what the last run left in force, then end without a window.
  if (IsRestoreLockdownRun()) {
    RestoreLockdownPolicies();
    return 0;
  }
  const RelaunchResult relaunch = RelaunchOnDefaultDesktop(commandLineTail);
  if (relaunch.relaunched) ExitProcess(relaunch.exitCode);

  InstallRestoreHandlers();
  // Before the module exists: it writes its shared files and stages installers there.
  SecureMachineFolders();
  AttachConsoleIfAny();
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
