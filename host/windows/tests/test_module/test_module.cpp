// A stand-in for the application module, without Qt: it implements the embedding ABI, shows
// a plain child window as its view and plays a script against the host over the security
// channel. ORV_TEST_SCRIPT names the script, ORV_TEST_LOG the file every step and reply is
// appended to.
//
// Script lines (one step each; the next runs on the following 10 ms tick):
//   call <method> [json]     invoke a host method; logs "reply <method> <kind> <json>"
//   sleep <ms>               pause the script
//   marker                   write the session marker as the exam screen would
//   override <label>         log "file <label> <bytes>" of the proctor override
//   state                    log the top-level window's style, placement and foreground
//   policies | released      log whether the lockdown values are in place / released
//   keys <+vk|-vk>...        inject key presses (+) and releases (-) with SendInput
//   post <message> <wparam>  post a message to the top-level window
//   show <command>           ShowWindow on the top-level window (6 minimise, 9 restore)
//
// Lifecycle notifications from the host are logged as "lifecycle paused|resumed".
//   wait_file <path>         hold the script until the file exists
//   touch <path>             create an empty file
//   close | crash | abort | exit <code>
//   kill                     end the process at once, no handler runs (as a power cut would)
//   signal <n>               raise the C signal n (SIGINT 2, SIGTERM 15)
//   view                     log the view's and the top-level window's rectangles
//   send <message> <wparam>  send a message to the top-level window; logs "sent <message> <r>"
//   dpi <l> <t> <r> <b>      send WM_DPICHANGED with that suggested rectangle
//   hook <message> <result>  the engine's window-message hook claims <message> from now on
//   shrink | unfocus         make the view 10 x 10 pixels / take the keyboard focus away
//   stall <ms> <keys>        hold this (the UI) thread for <ms>; meanwhile another thread
//                            injects the keys (as for "keys") 200 ms into the stall
//   spawn <exe>              start the test bed's program <exe>, a child of the host
//   foreground               log "foreground spawned|other": whose window is in front
//   unspawn                  end the spawned program
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/session_files.h"
#include "json_value.h"
#include "orv/embedder.h"
#include "orv/method_channel.h"
#include "orv/module_messenger.h"
#include "policy_check.h"
#include "script_steps.h"

namespace {

using orv::test::ToJson;

std::string Env(const char* name) {
  char buffer[1024];
  const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return (n > 0 && n < sizeof buffer) ? std::string(buffer, n) : std::string();
}

void Log(const std::string& line) {
  const std::string path = Env("ORV_TEST_LOG");
  if (path.empty()) return;
  const HANDLE file =
      CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

std::string ReadFileText(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  CloseHandle(file);
  return text;
}

std::string Escaped(const std::string& bytes) { return ToJson(orv::Value(bytes)); }

constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT_PTR kScriptTimer = 2;

struct Engine {
  HWND parking = nullptr;
  HWND view = nullptr;
  OrvMessenger* messenger = nullptr;
  std::unique_ptr<orv::MethodChannel> channel;
  std::vector<std::string> script;
  size_t next = 0;
  ULONGLONG resumeAt = 0;
  std::string waitFor;
  OrvVoidCallback frameCallback = nullptr;
  void* frameUser = nullptr;
  unsigned hookMessage = 0;
  int64_t hookResult = 0;
  PROCESS_INFORMATION spawned{};
};

HWND TopLevel(Engine* e) { return GetAncestor(e->view, GA_ROOT); }

void SendKeyTokens(const std::vector<std::string>& tokens) {
  for (const std::string& token : tokens) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(std::stoi(token.substr(1)));
    input.ki.dwFlags = token[0] == '-' ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof(input));
  }
}

std::vector<std::string> Tokens(std::istringstream& in) {
  std::vector<std::string> tokens;
  std::string token;
  while (in >> token) tokens.push_back(token);
  return tokens;
}

// The keys arrive while the UI thread sleeps: only a hook on a thread of its own answers.
void Stall(std::istringstream& in) {
  int ms = 0;
  in >> ms;
  auto* tokens = new std::vector<std::string>(Tokens(in));
  const HANDLE injector = CreateThread(
      nullptr, 0,
      [](void* param) -> DWORD {
        std::unique_ptr<std::vector<std::string>> keys(
            static_cast<std::vector<std::string>*>(param));
        Sleep(200);
        SendKeyTokens(*keys);
        return 0;
      },
      tokens, 0, nullptr);
  Sleep(static_cast<DWORD>(ms));
  if (injector != nullptr) {
    WaitForSingleObject(injector, INFINITE);
    CloseHandle(injector);
  }
}

std::wstring TestbedProgram(const std::string& name) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self);
  path.resize(path.find_last_of(L'\\') + 1);
  return path + std::wstring(name.begin(), name.end());
}

void LogState(Engine* e) {
  const HWND top = TopLevel(e);
  RECT r{};
  GetWindowRect(top, &r);
  char line[256];
  std::snprintf(line, sizeof line,
                "state style=0x%08lx topmost=%d rect=%ld,%ld,%ld,%ld screen=%d,%d foreground=%d "
                "child=%d",
                static_cast<unsigned long>(GetWindowLongPtrW(top, GWL_STYLE)),
                (GetWindowLongPtrW(top, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 1 : 0, r.left, r.top,
                r.right, r.bottom, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                GetForegroundWindow() == top ? 1 : 0, IsChild(top, e->view) ? 1 : 0);
  Log(line);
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
    e->resumeAt = GetTickCount64() + static_cast<ULONGLONG>(ms);
  } else if (op == "marker") {
    CreateDirectoryA(orv::host::kWindowsSessionFolder, nullptr);
    const std::string path =
        std::string(orv::host::kWindowsSessionFolder) + "\\" + orv::host::kSessionMarkerName;
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    const std::string text = orv::host::FormatSessionMarker("UJI-1", 1700000000000);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
  } else if (op == "override") {
    std::string label;
    in >> label;
    Log("file " + label + " " +
        Escaped(ReadFileText(std::string(orv::host::kWindowsSessionFolder) + "\\" +
                             orv::host::kProctorOverrideName)));
  } else if (op == "policies") {
    const std::string off = orv::test::PoliciesInPlace();
    Log("policies " + (off.empty() ? std::string("in-place") : off));
  } else if (op == "released") {
    const std::string off = orv::test::PoliciesReleased();
    Log("released " + (off.empty() ? std::string("yes") : off));
  } else if (op == "state") {
    LogState(e);
  } else if (op == "keys") {
    SendKeyTokens(Tokens(in));
  } else if (op == "stall") {
    Stall(in);
  } else if (op == "spawn") {
    std::string name;
    in >> name;
    const std::wstring program = TestbedProgram(name);
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                   nullptr, &startup, &e->spawned);
  } else if (op == "foreground") {
    DWORD pid = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &pid);
    Log(std::string("foreground ") +
        (pid != 0 && pid == e->spawned.dwProcessId ? "spawned" : "other"));
  } else if (op == "unspawn") {
    if (e->spawned.hProcess != nullptr) {
      TerminateProcess(e->spawned.hProcess, 0);
      WaitForSingleObject(e->spawned.hProcess, 5000);
      CloseHandle(e->spawned.hThread);
      CloseHandle(e->spawned.hProcess);
      e->spawned = {};
    }
  } else if (op == "post") {
    unsigned message = 0;
    unsigned long long wparam = 0;
    in >> std::hex >> message >> std::dec >> wparam;
    PostMessageW(TopLevel(e), message, static_cast<WPARAM>(wparam), 0);
  } else if (op == "show") {
    int command = 0;
    in >> command;
    ShowWindow(TopLevel(e), command);
  } else if (op == "wait_file") {
    std::getline(in >> std::ws, e->waitFor);
  } else if (op == "touch") {
    std::string path;
    std::getline(in >> std::ws, path);
    CloseHandle(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  } else if (op == "close") {
    PostMessageW(TopLevel(e), WM_CLOSE, 0, 0);
  } else if (op == "crash") {
    *static_cast<volatile int*>(nullptr) = 1;
  } else if (op == "abort") {
    std::abort();
  } else if (op == "signal") {
    int n = 0;
    in >> n;
    std::raise(n);
  } else if (op == "view") {
    RECT view{};
    RECT top{};
    GetWindowRect(e->view, &view);
    GetWindowRect(TopLevel(e), &top);
    char text[160];
    std::snprintf(text, sizeof text, "view rect=%ld,%ld,%ld,%ld top=%ld,%ld,%ld,%ld", view.left,
                  view.top, view.right, view.bottom, top.left, top.top, top.right, top.bottom);
    Log(text);
  } else if (op == "send") {
    unsigned message = 0;
    unsigned long long wparam = 0;
    in >> std::hex >> message >> std::dec >> wparam;
    const LRESULT r = SendMessageW(TopLevel(e), message, static_cast<WPARAM>(wparam), 0);
    char text[64];
    std::snprintf(text, sizeof text, "sent %x %lld", message, static_cast<long long>(r));
    Log(text);
  } else if (op == "dpi") {
    RECT suggested{};
    in >> suggested.left >> suggested.top >> suggested.right >> suggested.bottom;
    SendMessageW(TopLevel(e), WM_DPICHANGED, MAKEWPARAM(120, 120),
                 reinterpret_cast<LPARAM>(&suggested));
  } else if (op == "shrink") {
    MoveWindow(e->view, 0, 0, 10, 10, TRUE);
  } else if (op == "unfocus") {
    SetFocus(nullptr);
  } else if (op == "hook") {
    in >> std::hex >> e->hookMessage >> std::dec >> e->hookResult;
  } else if (op == "kill") {
    TerminateProcess(GetCurrentProcess(), 9);
  } else if (op == "exit") {
    int code = 0;
    in >> code;
    ExitProcess(static_cast<UINT>(code));
  }
}

void Tick(Engine* e) {
  if (GetTickCount64() < e->resumeAt) return;
  if (!e->waitFor.empty()) {
    if (GetFileAttributesA(e->waitFor.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    e->waitFor.clear();
  }
  if (e->next >= e->script.size()) return;
  const std::string line = e->script[e->next++];
  Log("step " + line);
  RunStep(e, line);
}

LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* e = reinterpret_cast<Engine*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_TIMER:
      if (e == nullptr) break;
      if (wparam == kFrameTimer) {
        KillTimer(window, kFrameTimer);
        Log("frame");
        if (OrvVoidCallback cb = e->frameCallback) {
          e->frameCallback = nullptr;
          cb(e->frameUser);
        }
      } else if (wparam == kScriptTimer) {
        Tick(e);
      }
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      Log("key " + std::to_string(wparam));
      return 0;
    case WM_SETFOCUS:
      Log("focus");
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

std::string DesktopName() {
  wchar_t name[128] = {};
  DWORD needed = 0;
  GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, name, sizeof(name),
                            &needed);
  char narrow[128] = {};
  WideCharToMultiByte(CP_UTF8, 0, name, -1, narrow, sizeof narrow, nullptr, nullptr);
  return narrow;
}

OrvEngine* EngineCreate(const OrvProject* project, int32_t width, int32_t height) {
  orv::ValueList arguments;
  for (size_t i = 0; i < project->argument_count; ++i)
    arguments.emplace_back(project->arguments[i]);
  Log("create pid=" + std::to_string(GetCurrentProcessId()) + " desktop=" + DesktopName() +
      " size=" + std::to_string(width) + "x" + std::to_string(height) +
      " args=" + ToJson(orv::Value(arguments)));
  if (!Env("ORV_TEST_NO_ENGINE").empty()) return nullptr;

  WNDCLASSW cls{};
  cls.lpfnWndProc = &ViewProc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = L"OrvTestModuleView";
  RegisterClassW(&cls);

  auto* e = new Engine;
  e->parking = CreateWindowExW(0, L"OrvTestModuleView", L"parking", WS_POPUP, 0, 0, 1, 1, nullptr,
                               nullptr, cls.hInstance, nullptr);
  e->view = CreateWindowExW(0, L"OrvTestModuleView", L"view", WS_CHILD | WS_VISIBLE, 0, 0, width,
                            height, e->parking, nullptr, cls.hInstance, nullptr);
  SetWindowLongPtrW(e->view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(e));
  e->messenger = orv::createModuleMessenger();
  e->channel =
      std::make_unique<orv::MethodChannel>(orv::moduleEnd(e->messenger), "orvanel.exam/security");
  e->channel->setMethodCallHandler(
      [](const orv::MethodCall& call, std::unique_ptr<orv::MethodResult> result) {
        Log("event " + call.method + " " + ToJson(call.arguments));
        result->success();
      });
  e->script = orv::test::ScriptLines(ReadFileText(Env("ORV_TEST_SCRIPT")));
  SetTimer(e->view, kScriptTimer, 10, nullptr);
  return reinterpret_cast<OrvEngine*>(e);
}

void EngineDestroy(OrvEngine* engine) {
  auto* e = reinterpret_cast<Engine*>(engine);
  Log("destroy");
  e->channel.reset();
  orv::destroyModuleMessenger(e->messenger);
  DestroyWindow(e->view);
  DestroyWindow(e->parking);
  delete e;
}

OrvView EngineGetView(OrvEngine* engine) {
  return {ORV_VIEW_NATIVE_WINDOW, reinterpret_cast<Engine*>(engine)->view};
}

OrvMessenger* EngineGetMessenger(OrvEngine* engine) {
  return reinterpret_cast<Engine*>(engine)->messenger;
}

void EngineSetNextFrameCallback(OrvEngine* engine, OrvVoidCallback callback, void* user) {
  auto* e = reinterpret_cast<Engine*>(engine);
  e->frameCallback = callback;
  e->frameUser = user;
  SetTimer(e->view, kFrameTimer, 16, nullptr);
}

bool EngineHandleTopLevel(OrvEngine* engine, void*, uint32_t message, uint64_t, int64_t,
                          int64_t* result) {
  auto* e = reinterpret_cast<Engine*>(engine);
  if (e->hookMessage == 0 || message != e->hookMessage) return false;
  char text[48];
  std::snprintf(text, sizeof text, "hooked %x", message);
  Log(text);
  *result = e->hookResult;
  return true;
}

void EngineReloadFonts(OrvEngine*) { Log("fonts"); }

void EngineNotifyLifecycle(OrvEngine*, OrvAppLifecycleState state) {
  Log(state == ORV_APP_LIFECYCLE_PAUSED ? "lifecycle paused" : "lifecycle resumed");
}

int EngineRun(OrvEngine*) { return 0; }
void EngineQuit(OrvEngine*, int) {}

}  // namespace

extern "C" ORV_EMBEDDER_EXPORT bool OrvGetEmbedderApi(uint32_t abiVersion, OrvEmbedderApi* api) {
  if (abiVersion != ORV_EMBEDDER_ABI_VERSION || api == nullptr) return false;
  api->struct_size = sizeof(OrvEmbedderApi);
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
  api->engine_notify_lifecycle = &EngineNotifyLifecycle;
  return true;
}
