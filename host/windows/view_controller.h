// The application module's engine and view, through the embedding C ABI.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/windows/engine_project.h"
#include "orv/embedder_messenger.h"
#include "orv/module_library.h"

namespace orv::host::win {

class ViewController {
 public:
  // Loads the module named by the project (beside the executable) and creates its engine
  // with a client area of width x height. Null when the module cannot be loaded; the
  // engine or the view may still be missing, see engine() and view().
  static std::unique_ptr<ViewController> Create(int width, int height,
                                                const EngineProject& project);
  ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  OrvEngine* engine() const { return engine_; }
  HWND view() const { return view_; }
  BinaryMessenger& messenger() { return *messenger_; }

  // The engine's look at a message of the top-level window; its result when it handled it.
  std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                  LPARAM lparam);
  void ReloadSystemFonts();
  // Tells the module its window was hidden or shown; nothing when the module lacks the entry.
  void NotifyLifecycle(OrvAppLifecycleState state);
  // Runs `callback` once after the next frame of the view has been drawn.
  void SetNextFrameCallback(std::function<void()> callback);
  void ForceRedraw();

 private:
  explicit ViewController(std::unique_ptr<ModuleLibrary> library);
  static void OnNextFrame(void* self);

  std::unique_ptr<ModuleLibrary> library_;
  OrvEngine* engine_ = nullptr;
  HWND view_ = nullptr;
  std::unique_ptr<EmbedderMessenger> messenger_;
  std::function<void()> nextFrame_;
};

}  // namespace orv::host::win
