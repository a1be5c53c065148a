#include "host/windows/environment_probes.h"

#include <tlhelp32.h>

#include <cpuid.h>

#include "host/common/smbios.h"
#include "host/windows/system_library.h"
#include "host/windows/text_conversion.h"

namespace orv::host::win {

namespace {

// The window ExcludeFromCapture last changed; ReleaseCaptureExclusion gives it back.
HWND g_excludedWindow = nullptr;

void ReadCpu(EnvironmentFacts& facts) {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) facts.hypervisorBit = (ecx >> 31) & 1u;
  if (!facts.hypervisorBit) return;
  __cpuid(0x40000000, eax, ebx, ecx, edx);
  char vendor[13] = {};
  for (int i = 0; i < 4; ++i) {
    vendor[i] = char(ebx >> (8 * i));
    vendor[4 + i] = char(ecx >> (8 * i));
    vendor[8 + i] = char(edx >> (8 * i));
  }
  std::string v(vendor);
  while (!v.empty() && v.back() == ' ') v.pop_back();
  facts.hypervisorVendor = v;
}

void ReadFirmware(EnvironmentFacts& facts) {
  constexpr DWORD kRsmb = 0x52534D42;  // 'RSMB'
  const UINT size = GetSystemFirmwareTable(kRsmb, 0, nullptr, 0);
  if (size == 0) return;
  std::vector<std::uint8_t> table(size);
  const UINT read = GetSystemFirmwareTable(kRsmb, 0, table.data(), size);
  if (read == 0 || read > size) return;
  facts.firmware = SmbiosVendorStrings(table.data(), read);
}

void ReadSession(EnvironmentFacts& facts) {
  facts.remoteSession = GetSystemMetrics(SM_REMOTESESSION) != 0;
  facts.sessionProtocol = SessionClientProtocol();
}

}  // namespace

std::vector<std::string> RunningProcessNames() {
  std::vector<std::string> names;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return names;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry))
    names.push_back(WideToUtf8(entry.szExeFile));
  CloseHandle(snapshot);
  return names;
}

EnvironmentFacts ProbeEnvironmentFacts() {
  EnvironmentFacts facts;
  ReadCpu(facts);
  ReadFirmware(facts);
  ReadSession(facts);
  facts.displays = GetSystemMetrics(SM_CMONITORS);
  return facts;
}

DWORD ExcludeFromCapture(HWND window) {
  if (!window) return WDA_NONE;
  g_excludedWindow = window;
  if (SetWindowDisplayAffinity(window, WDA_EXCLUDEFROMCAPTURE)) return WDA_EXCLUDEFROMCAPTURE;
  if (SetWindowDisplayAffinity(window, WDA_MONITOR)) return WDA_MONITOR;
  return WDA_NONE;
}

void ReleaseCaptureExclusion() {
  HWND window = g_excludedWindow;
  g_excludedWindow = nullptr;
  if (window && IsWindow(window)) SetWindowDisplayAffinity(window, WDA_NONE);
}

}  // namespace orv::host::win
