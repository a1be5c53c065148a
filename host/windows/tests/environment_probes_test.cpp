// The environment monitor's Windows probes, run for real under Wine: the process snapshot
// behind "listProcesses", the facts behind "probeEnvironment", and the kiosk window's
// exclusion from capture.
#include "host/windows/environment_probes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/windows/host_actions.h"
#include "win_test_support.h"

namespace orv::host::win {
namespace {

std::optional<MethodReply> Call(HostActions& actions, const char* method) {
  std::optional<MethodReply> out;
  MethodResult result([&](const uint8_t* d, size_t n) { out = decodeReply(ByteView(d, n)); });
  DispatchSecurityCall(actions, MethodCall{method, Value()}, result);
  return out;
}

bool Lists(const Value& list, const std::string& name) {
  if (!list.isList()) return false;
  const auto& items = list.asList();
  return std::find(items.begin(), items.end(), Value(name)) != items.end();
}

TEST(EnvironmentProbes, TheProcessSnapshotNamesARunningProgramAndThisOne) {
  WindowsHostActions actions([] { return HWND(nullptr); }, [] {});
  std::optional<MethodReply> before = Call(actions, "listProcesses");
  ASSERT_TRUE(before && before->isSuccess());
  EXPECT_TRUE(Lists(before->value, "host_windows_environment_probes_test.exe"));
  EXPECT_FALSE(Lists(before->value, "AnyDesk.exe"));

  test::HelperProcess anydesk(L"AnyDesk.exe");
  ASSERT_TRUE(anydesk.ready());
  EXPECT_TRUE(Lists(Call(actions, "listProcesses")->value, "AnyDesk.exe"));
}

TEST(EnvironmentProbes, FactsOfThisPcReachTheChannel) {
  const EnvironmentFacts facts = ProbeEnvironmentFacts();
  EXPECT_EQ(facts.displays, GetSystemMetrics(SM_CMONITORS));
  EXPECT_EQ(facts.remoteSession, GetSystemMetrics(SM_REMOTESESSION) != 0);
  EXPECT_TRUE(facts.hypervisorBit || facts.hypervisorVendor.empty());

  WindowsHostActions actions([] { return HWND(nullptr); }, [] {});
  const std::optional<MethodReply> reply = Call(actions, "probeEnvironment");
  ASSERT_TRUE(reply && reply->isSuccess());
  EXPECT_EQ(reply->value, EnvironmentFactsValue(facts));
}

TEST(EnvironmentProbes, TheKioskWindowIsExcludedFromCaptureUntilReleased) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW cls{};
  cls.lpfnWndProc = &DefWindowProcW;
  cls.hInstance = instance;
  cls.lpszClassName = L"OrvCaptureTest";
  RegisterClassW(&cls);
  const HWND window = CreateWindowExW(0, L"OrvCaptureTest", L"kiosk", WS_POPUP | WS_VISIBLE, 0, 0,
                                      200, 100, nullptr, nullptr, instance, nullptr);
  ASSERT_NE(window, nullptr);

  // Windows takes one of the two. Wine 8's SetWindowDisplayAffinity is a stub that refuses
  // every value, so there the answer must say that nothing took.
  const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  const DWORD set = ExcludeFromCapture(window);
  if (wine)
    EXPECT_EQ(set, DWORD(WDA_NONE));
  else
    EXPECT_TRUE(set == WDA_EXCLUDEFROMCAPTURE || set == WDA_MONITOR) << set;
  DWORD affinity = 0xFFFF;
  ASSERT_TRUE(GetWindowDisplayAffinity(window, &affinity));
  EXPECT_EQ(affinity, set);

  ReleaseCaptureExclusion();
  ASSERT_TRUE(GetWindowDisplayAffinity(window, &affinity));
  EXPECT_EQ(affinity, DWORD(WDA_NONE));
  ReleaseCaptureExclusion();  // a second release changes nothing
  EXPECT_EQ(ExcludeFromCapture(nullptr), DWORD(WDA_NONE));
  DestroyWindow(window);
}

}  // namespace
}  // namespace orv::host::win
