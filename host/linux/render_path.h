// How the kiosk window and the web pages are drawn, chosen before the toolkit starts.
//
// Without direct rendering (no DRI3 or DRI2 on the X server: a virtual or remote display, an
// old PC without a GL driver) Mesa emulates GL on the CPU, and compiling its shaders alone
// held the UI thread for longer than the whole exam page took to load. There the toolkit
// draws with its raster painter and the web engine composites in software, which needs no GL
// at all. A technician's own choice of back end (the toolkit's variables) always stands.
#pragma once

namespace orv::host {

enum class RenderPath { Gl, Software };

struct RenderEnvironment {
  // QT_QUICK_BACKEND, QSG_RHI_BACKEND or QT_XCB_GL_INTEGRATION set by whoever started us.
  bool backendChosenByUser = false;
  // LIBGL_ALWAYS_SOFTWARE set to a true value: GL would be emulated whatever the display has.
  bool glForcedToSoftware = false;
  // The display could be asked at all; when not, the toolkit fails on its own and nothing
  // is changed here.
  bool displayReachable = false;
  // The display offers DRI3 or DRI2.
  bool directRendering = false;
};

// Software only when GL would be emulated and nobody chose otherwise; Gl leaves the toolkit's
// own choice (a user's variables included) as it is.
RenderPath chooseRenderPath(const RenderEnvironment& env);

// Reads the environment variables and asks the X server named by DISPLAY which rendering
// extensions it has, on a connection of its own. Keep the probe until the toolkit has
// connected: a server whose only client leaves resets itself (its keymap compiled anew), and
// the toolkit's connection would wait for that.
class RenderProbe {
 public:
  RenderProbe();
  ~RenderProbe();
  RenderProbe(const RenderProbe&) = delete;
  RenderProbe& operator=(const RenderProbe&) = delete;

  const RenderEnvironment& environment() const { return env_; }
  void close();

 private:
  RenderEnvironment env_;
  void* connection_ = nullptr;  // xcb_connection_t, kept out of this header
};

// Sets the toolkit up for the path. Call before the QApplication is constructed.
void applyRenderPath(RenderPath path);

}  // namespace orv::host
