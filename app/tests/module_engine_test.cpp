// The built module through its C ABI, loaded the way the host loads it.
#include <gtest/gtest.h>

#include "tests/support/event_wait.h"

#include <dlfcn.h>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <cstring>

#include "host/common/security_dispatcher.h"
#include "orv/embedder_messenger.h"
#include "orv/method_channel.h"
#include "orv/module_library.h"

namespace {

const std::string kModule = ORV_APP_MODULE_PATH;

TEST(ModuleEngine, RefusesAnAbiVersionItDoesNotSpeak) {
  void* handle = ::dlopen(kModule.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  auto get = reinterpret_cast<OrvGetEmbedderApiFn>(::dlsym(handle, ORV_GET_EMBEDDER_API_SYMBOL));
  ASSERT_NE(get, nullptr);
  OrvEmbedderApi api{};
  EXPECT_FALSE(get(ORV_EMBEDDER_ABI_VERSION + 1, &api));
  EXPECT_FALSE(get(ORV_EMBEDDER_ABI_VERSION, nullptr));
  ASSERT_TRUE(get(ORV_EMBEDDER_ABI_VERSION, &api));
  EXPECT_EQ(api.struct_size, sizeof(OrvEmbedderApi));
  for (const void* fn :
       {(void*)api.engine_create, (void*)api.engine_destroy, (void*)api.engine_get_view,
        (void*)api.engine_get_messenger, (void*)api.engine_set_next_frame_callback,
        (void*)api.engine_handle_top_level_window_message, (void*)api.engine_reload_system_fonts,
        (void*)api.engine_run, (void*)api.engine_quit, (void*)api.messenger_send,
        (void*)api.messenger_set_handler, (void*)api.messenger_respond,
        (void*)api.engine_notify_lifecycle}) {
    EXPECT_NE(fn, nullptr);
  }
  // A host built before the appended entries has a shorter table: nothing is written past it.
  OrvEmbedderApi older;
  std::memset(&older, 0x5a, sizeof older);
  older.struct_size = ORV_EMBEDDER_API_CORE_SIZE;
  ASSERT_TRUE(get(ORV_EMBEDDER_ABI_VERSION, &older));
  EXPECT_EQ(older.struct_size, ORV_EMBEDDER_API_CORE_SIZE);
  EXPECT_NE(older.engine_create, nullptr);
  const auto* tail = reinterpret_cast<const unsigned char*>(&older) + ORV_EMBEDDER_API_CORE_SIZE;
  for (size_t i = 0; i < sizeof older - ORV_EMBEDDER_API_CORE_SIZE; ++i) EXPECT_EQ(tail[i], 0x5a);
  ::dlclose(handle);
}

TEST(ModuleEngine, CreatesItsViewDrawsAFrameAnswersTheChannelAndTearsDownCleanly) {
  std::string error;
  auto module = orv::ModuleLibrary::open(kModule, &error);
  ASSERT_TRUE(module) << error;
  const OrvEmbedderApi& api = module->api();

  const char* args[] = {"--on-default-desktop", "--token=AB12"};
  OrvProject project{};
  project.struct_size = sizeof(project);
  project.assets_path = "data/assets";
  project.icu_data_path = "data/icudtl.dat";
  project.module_path = kModule.c_str();
  project.argument_count = 2;
  project.arguments = args;
  OrvEngine* engine = api.engine_create(&project, 640, 480);
  ASSERT_NE(engine, nullptr);

  const OrvView view = api.engine_get_view(engine);
  ASSERT_EQ(view.kind, ORV_VIEW_TOOLKIT_WIDGET);
  QPointer<QWidget> widget(static_cast<QWidget*>(view.handle));
  ASSERT_TRUE(widget);
  EXPECT_EQ(widget->size(), QSize(640, 480));
  EXPECT_EQ(widget->windowTitle(), QStringLiteral("Talvexor Exam"));

  int frames = 0;
  api.engine_set_next_frame_callback(
      engine, [](void* n) { ++*static_cast<int*>(n); }, &frames);
  widget->show();
  ASSERT_TRUE(orv::test::spinUntil([&] { return frames == 1; }))
      << "the next-frame callback after show";
  widget->update();
  QTest::qWait(50);
  EXPECT_EQ(frames, 1) << "called once only";

  {
    orv::EmbedderMessenger messenger(api, api.engine_get_messenger(engine));
    orv::MethodChannel channel(messenger, orv::host::kSecurityChannelName);
    std::optional<orv::MethodReply> reply;
    channel.invokeMethod("noSuchMethod", orv::Value(),
                         [&](const orv::MethodReply& r) { reply = r; });
    ASSERT_TRUE(orv::test::spinUntil([&] { return reply.has_value(); }));
    // Once the entry screen listens for host events, every host call is answered.
    EXPECT_TRUE(reply->isSuccess());
  }

  EXPECT_FALSE(api.engine_handle_top_level_window_message(engine, nullptr, 0, 0, 0, nullptr));
  api.engine_reload_system_fonts(engine);
  api.engine_destroy(engine);
  EXPECT_TRUE(widget.isNull()) << "the view goes with the engine";
  QTest::qWait(20);
}

}  // namespace
