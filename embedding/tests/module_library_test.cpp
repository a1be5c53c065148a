#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "orv/embedder_messenger.h"
#include "orv/method_channel.h"
#include "orv/module_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace orv {
namespace {

namespace fs = std::filesystem;

// The test modules are built next to this program.
std::string moduleNextToThisProgram(const std::string& name) {
#if defined(_WIN32)
  wchar_t buffer[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
  fs::path self(std::wstring(buffer, n));
#else
  fs::path self = fs::read_symlink("/proc/self/exe");
#endif
  std::u8string utf8 = (self.parent_path() / name).u8string();
  return std::string(utf8.begin(), utf8.end());
}

TEST(ModuleLibrary, OpensAWorkingModuleAndTalksToIt) {
  std::string error;
  std::string path = moduleNextToThisProgram("orv_test_module_ok.so");
  std::unique_ptr<ModuleLibrary> library = ModuleLibrary::open(path, &error);
  ASSERT_TRUE(library) << error;
  EXPECT_EQ(library->path(), path);
  const OrvEmbedderApi& api = library->api();
  EXPECT_EQ(api.abi_version, ORV_EMBEDDER_ABI_VERSION);
  ASSERT_TRUE(api.engine_create && api.engine_get_messenger && api.engine_destroy);

  OrvEngine* engine = api.engine_create(nullptr, 800, 600);
  ASSERT_NE(engine, nullptr);
  {
    EmbedderMessenger messenger(api, api.engine_get_messenger(engine));
    MethodChannel channel(messenger, "test/echo");
    std::optional<MethodReply> reply;
    Value args(ValueMap{{"judul", "Ujian Matematika – kelas 9 ✓"}, {"n", int64_t{1} << 40}});
    channel.invokeMethod("echo", args, [&](const MethodReply& r) { reply = r; });
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, MethodReply::success(args));
  }
  api.engine_destroy(engine);
}

// The lifecycle entry came after the first modules: a host finds it where the module has it
// and does without it where the module's table ends before it.
TEST(ModuleLibrary, TheLifecycleEntryReachesModulesThatHaveItAndIsMissingFromOlderOnes) {
  std::string error;
  std::unique_ptr<ModuleLibrary> older =
      ModuleLibrary::open(moduleNextToThisProgram("orv_test_module_core.so"), &error);
  ASSERT_TRUE(older) << error;
  EXPECT_FALSE(ORV_EMBEDDER_API_HAS(&older->api(), engine_notify_lifecycle));
  EXPECT_EQ(older->api().engine_notify_lifecycle, nullptr);

  std::unique_ptr<ModuleLibrary> current =
      ModuleLibrary::open(moduleNextToThisProgram("orv_test_module_ok.so"), &error);
  ASSERT_TRUE(current) << error;
  const OrvEmbedderApi& api = current->api();
  ASSERT_TRUE(ORV_EMBEDDER_API_HAS(&api, engine_notify_lifecycle));
  OrvEngine* engine = api.engine_create(nullptr, 800, 600);
  ASSERT_NE(engine, nullptr);
  api.engine_notify_lifecycle(engine, ORV_APP_LIFECYCLE_PAUSED);
  api.engine_notify_lifecycle(engine, ORV_APP_LIFECYCLE_RESUMED);
  {
    EmbedderMessenger messenger(api, api.engine_get_messenger(engine));
    MethodChannel channel(messenger, "test/echo");
    std::optional<MethodReply> reply;
    channel.invokeMethod("lifecycle", Value(), [&](const MethodReply& r) { reply = r; });
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, MethodReply::success(Value(ValueList{Value(int32_t{1}), Value(int32_t{0})})));
  }
  api.engine_destroy(engine);
}

TEST(ModuleLibrary, FailuresNameThePathAndWhatWentWrong) {
  fs::path dir = fs::temp_directory_path() / "orv_module_library_test";
  fs::create_directories(dir);
  fs::path notALibrary = dir / "app.so";
  std::ofstream(notALibrary) << "this is text, not a shared library\n";

  struct Case {
    const char* name;
    std::string path;
    std::string expected;
  };
  const std::string missing = (dir / "missing" / "app.so").string();
  const std::string nosym = moduleNextToThisProgram("orv_test_module_nosym.so");
  const std::string refuses = moduleNextToThisProgram("orv_test_module_refuses.so");
  const std::string shortTable = moduleNextToThisProgram("orv_test_module_short.so");
  const std::vector<Case> cases = {
      {"missing file", missing, "cannot load application module " + missing + ": "},
      {"not a library", notALibrary.string(),
       "cannot load application module " + notALibrary.string() + ": "},
      {"no entry symbol", nosym, "application module " + nosym + " has no OrvGetEmbedderApi"},
      {"version refused", refuses,
       "application module " + refuses + " does not support ABI version 1"},
      {"table too short", shortTable,
       "application module " + shortTable + " returned an incomplete API table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(ModuleLibrary::open(c.path, &error), nullptr);
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  EXPECT_EQ(ModuleLibrary::open(missing, nullptr), nullptr);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orv
