#include "host/windows/view_controller.h"

#include <cstdio>
#include <vector>

#include "host/windows/text_conversion.h"

namespace orv::host::win {

ViewController::ViewController(std::unique_ptr<ModuleLibrary> library)
    : library_(std::move(library)) {}

std::unique_ptr<ViewController> ViewController::Create(int width, int height,
                                                       const EngineProject& project) {
  // Relative to the executable, not to whatever folder the host was started in.
  const std::wstring folder = ExecutableFolder();
  const std::string modulePath = WideToUtf8(folder + project.modulePath);
  const std::string assetsPath = WideToUtf8(folder + project.assetsPath);
  const std::string icuPath = WideToUtf8(folder + project.icuDataPath);

  std::string error;
  std::unique_ptr<ModuleLibrary> library = ModuleLibrary::open(modulePath, &error);
  if (!library) {
    std::fprintf(stderr, "[Host] %s\n", error.c_str());
    return nullptr;
  }
  std::unique_ptr<ViewController> controller(new ViewController(std::move(library)));
  const OrvEmbedderApi& api = controller->library_->api();

  std::vector<const char*> arguments;
  for (const std::string& a : project.arguments) arguments.push_back(a.c_str());
  OrvProject orvProject{};
  orvProject.struct_size = sizeof(orvProject);
  orvProject.assets_path = assetsPath.c_str();
  orvProject.icu_data_path = icuPath.c_str();
  orvProject.module_path = modulePath.c_str();
  orvProject.argument_count = arguments.size();
  orvProject.arguments = arguments.data();

  controller->engine_ = api.engine_create(&orvProject, width, height);
  if (controller->engine_ == nullptr) return controller;
  const OrvView view = api.engine_get_view(controller->engine_);
  if (view.kind == ORV_VIEW_NATIVE_WINDOW) controller->view_ = static_cast<HWND>(view.handle);
  controller->messenger_ =
      std::make_unique<EmbedderMessenger>(api, api.engine_get_messenger(controller->engine_));
  return controller;
}

ViewController::~ViewController() {
  messenger_.reset();
  if (engine_ != nullptr) library_->api().engine_destroy(engine_);
}

std::optional<LRESULT> ViewController::HandleTopLevelWindowProc(HWND window, UINT message,
                                                                WPARAM wparam, LPARAM lparam) {
  const auto handle = library_->api().engine_handle_top_level_window_message;
  if (engine_ == nullptr || handle == nullptr) return std::nullopt;
  int64_t result = 0;
  if (handle(engine_, window, message, static_cast<uint64_t>(wparam), static_cast<int64_t>(lparam),
             &result)) {
    return static_cast<LRESULT>(result);
  }
  return std::nullopt;
}

void ViewController::ReloadSystemFonts() {
  if (engine_ != nullptr) library_->api().engine_reload_system_fonts(engine_);
}

void ViewController::NotifyLifecycle(OrvAppLifecycleState state) {
  const OrvEmbedderApi& api = library_->api();
  if (engine_ != nullptr && ORV_EMBEDDER_API_HAS(&api, engine_notify_lifecycle)) {
    api.engine_notify_lifecycle(engine_, state);
  }
}

void ViewController::SetNextFrameCallback(std::function<void()> callback) {
  if (engine_ == nullptr) return;
  nextFrame_ = std::move(callback);
  library_->api().engine_set_next_frame_callback(engine_, &ViewController::OnNextFrame, this);
}

void ViewController::OnNextFrame(void* self) {
  auto* controller = static_cast<ViewController*>(self);
  std::function<void()> callback = std::move(controller->nextFrame_);
  if (callback) callback();
}

void ViewController::ForceRedraw() {
  if (view_ != nullptr) RedrawWindow(view_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

}  // namespace orv::host::win
