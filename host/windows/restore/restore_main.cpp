// The restore program: started at the logon after a power cut, it removes the lockdown
// policies the host left in force. Without arguments (the user's RunOnce entry, no
// elevation) the user's rows; with --machine (the SYSTEM task) the machine's rows. Each run
// then takes its own way of being started away.
#include <windows.h>

#include <shellapi.h>

#include <string_view>

#include "host/windows/policy_registry.h"
#include "host/windows/restore_at_logon.h"

using namespace orv::host;
using namespace orv::host::win;

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  const bool machine = argv != nullptr && count > 1 && argv[1] == kMachineRestoreFlag;
  if (argv != nullptr) LocalFree(argv);

  Win32PolicyRegistry registry;
  OneHiveRegistry hive(registry, machine ? Hive::LocalMachine : Hive::CurrentUser);
  RemoveLockdownPolicies(hive);
  if (machine) {
    DisarmMachineRestore();
  } else {
    DisarmUserRestore();
  }
  return 0;
}
