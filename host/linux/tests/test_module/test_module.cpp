// A stand-in for the application module on Linux, without Qt: it implements the embedding
// ABI, shows a plain X window of its own connection as its view and plays a script against
// the host over the security channel. It has no key handling of its own, so whatever a key
// chord does is the host's decision. ORV_TEST_SCRIPT names the script, ORV_TEST_LOG the
// file every step, event and reply is appended to; ORV_TEST_NO_ENGINE makes the engine
// fail to start.
//
// Script lines (one step each; the next runs on the following 10 ms tick):
//   call <method> [json]   invoke a host method; logs "reply <method> <kind> <json>"
//   sleep <ms>             pause the script
//   marker                 write the session marker into the machine folder
//   wait_file <path>       hold the script until the file exists
//   crash                  a segmentation fault inside the module
//
// The ticks come from GLib's default main context, which Qt's event loop runs on Linux.
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/session_files.h"
#include "json_value.h"
#include "orv/embedder.h"
#include "orv/method_channel.h"
#include "orv/module_messenger.h"
#include "script_steps.h"

namespace {

using orv::test::ToJson;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

void Log(const std::string& line) {
  const std::string path = Env("ORV_TEST_LOG");
  if (path.empty()) return;
  std::ofstream(path, std::ios::app) << line << '\n';
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Engine {
  xcb_connection_t* connection = nullptr;
  xcb_window_t view = 0;
  OrvMessenger* messenger = nullptr;
  std::unique_ptr<orv::MethodChannel> channel;
  std::vector<std::string> script;
  size_t next = 0;
  int64_t resumeAt = 0;
  std::string waitFor;
  guint scriptTimer = 0;
  OrvVoidCallback frameCallback = nullptr;
  void* frameUser = nullptr;
};

void WriteMarker() {
  const std::string folder = Env("ORV_TEST_MACHINE_DIR");
  ::mkdir(folder.c_str(), 0755);
  std::ofstream(folder + "/" + orv::host::kSessionMarkerName)
      << orv::host::FormatSessionMarker("UJI-1", 1700000000000);
}

void RunStep(Engine* e, const std::string& line) {
  std::istringstream in(line);
  std::string op;
  in >> op;
  if (op == "call") {
    orv::test::RunCallStep(*e->channel, in, Log);
  } else if (op == "sleep") {
    int ms = 0;
    in >> ms;
    e->resumeAt = NowMs() + ms;
  } else if (op == "marker") {
    WriteMarker();
  } else if (op == "wait_file") {
    std::getline(in >> std::ws, e->waitFor);
  } else if (op == "crash") {
    *static_cast<volatile int*>(nullptr) = 1;
  }
}

gboolean Tick(gpointer user) {
  auto* e = static_cast<Engine*>(user);
  if (NowMs() < e->resumeAt) return G_SOURCE_CONTINUE;
  if (!e->waitFor.empty()) {
    if (::access(e->waitFor.c_str(), F_OK) != 0) return G_SOURCE_CONTINUE;
    e->waitFor.clear();
  }
  if (e->next >= e->script.size()) return G_SOURCE_CONTINUE;
  const std::string line = e->script[e->next++];
  Log("step " + line);
  RunStep(e, line);
  return G_SOURCE_CONTINUE;
}

gboolean Frame(gpointer user) {
  auto* e = static_cast<Engine*>(user);
  Log("frame");
  if (OrvVoidCallback cb = e->frameCallback) {
    e->frameCallback = nullptr;
    cb(e->frameUser);
  }
  return G_SOURCE_REMOVE;
}

std::vector<std::string> ReadScript() {
  std::ostringstream text;
  text << std::ifstream(Env("ORV_TEST_SCRIPT")).rdbuf();
  return orv::test::ScriptLines(text.str());
}

OrvEngine* EngineCreate(const OrvProject* project, int32_t width, int32_t height) {
  orv::ValueList arguments;
  for (size_t i = 0; i < project->argument_count; ++i)
    arguments.emplace_back(project->arguments[i]);
  Log("create pid=" + std::to_string(::getpid()) + " size=" + std::to_string(width) + "x" +
      std::to_string(height) + " args=" + ToJson(orv::Value(arguments)));
  if (!Env("ORV_TEST_NO_ENGINE").empty()) return nullptr;

  auto* e = new Engine;
  int screenNumber = 0;
  e->connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(e->connection)) {
    xcb_disconnect(e->connection);
    delete e;
    return nullptr;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(e->connection));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
  const xcb_screen_t* screen = screens.data;
  e->view = xcb_generate_id(e->connection);
  const uint32_t background = screen->white_pixel;
  xcb_create_window(e->connection, XCB_COPY_FROM_PARENT, e->view, screen->root, 0, 0,
                    uint16_t(width > 0 ? width : 1), uint16_t(height > 0 ? height : 1), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                    &background);
  // A round trip: the window exists on the server before the host is handed its id.
  std::free(xcb_get_input_focus_reply(e->connection, xcb_get_input_focus(e->connection), nullptr));

  e->messenger = orv::createModuleMessenger();
  e->channel =
      std::make_unique<orv::MethodChannel>(orv::moduleEnd(e->messenger), "orvanel.exam/security");
  e->channel->setMethodCallHandler(
      [](const orv::MethodCall& call, std::unique_ptr<orv::MethodResult> result) {
        Log("event " + call.method + " " + ToJson(call.arguments));
        result->success();
      });
  e->script = ReadScript();
  e->scriptTimer = g_timeout_add(10, &Tick, e);
  return reinterpret_cast<OrvEngine*>(e);
}

void EngineDestroy(OrvEngine* engine) {
  auto* e = reinterpret_cast<Engine*>(engine);
  Log("destroy");
  g_source_remove(e->scriptTimer);
  e->channel.reset();
  orv::destroyModuleMessenger(e->messenger);
  xcb_destroy_window(e->connection, e->view);
  xcb_disconnect(e->connection);
  delete e;
}

OrvView EngineGetView(OrvEngine* engine) {
  auto* e = reinterpret_cast<Engine*>(engine);
  return {ORV_VIEW_NATIVE_WINDOW, reinterpret_cast<void*>(static_cast<uintptr_t>(e->view))};
}

OrvMessenger* EngineGetMessenger(OrvEngine* engine) {
  return reinterpret_cast<Engine*>(engine)->messenger;
}

void EngineSetNextFrameCallback(OrvEngine* engine, OrvVoidCallback callback, void* user) {
  auto* e = reinterpret_cast<Engine*>(engine);
  e->frameCallback = callback;
  e->frameUser = user;
  g_timeout_add(16, &Frame, e);
}

bool EngineHandleTopLevel(OrvEngine*, void*, uint32_t, uint64_t, int64_t, int64_t*) {
  return false;
}

void EngineReloadFonts(OrvEngine*) {}
int EngineRun(OrvEngine*) { return 0; }
void EngineQuit(OrvEngine*, int) {}

}  // namespace

extern "C" ORV_EMBEDDER_EXPORT bool OrvGetEmbedderApi(uint32_t abiVersion, OrvEmbedderApi* api) {
  if (abiVersion != ORV_EMBEDDER_ABI_VERSION || api == nullptr) return false;
  // The entries this module fills, whatever the ABI appends after them.
  api->struct_size = offsetof(OrvEmbedderApi, messenger_respond) + sizeof(api->messenger_respond);
  api->abi_version = ORV_EMBEDDER_ABI_VERSION;
  api->engine_create = &EngineCreate;
  api->engine_destroy = &EngineDestroy;
  api->engine_get_view = &EngineGetView;
  api->engine_get_messenger = &EngineGetMessenger;
  api->engine_set_next_frame_callback = &EngineSetNextFrameCallback;
  api->engine_handle_top_level_window_message = &EngineHandleTopLevel;
  api->engine_reload_system_fonts = &EngineReloadFonts;
  api->engine_run = &EngineRun;
  api->engine_quit = &EngineQuit;
  orv::fillModuleMessengerApi(*api);
  return true;
}
