#include "host/linux/render_path.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QtGlobal>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace orv::host {

namespace {

bool truthy(const QByteArray& value) {
  const QByteArray v = value.trimmed().toLower();
  return !v.isEmpty() && v != "0" && v != "false" && v != "no";
}

bool hasExtension(xcb_connection_t* c, const char* name) {
  const xcb_query_extension_cookie_t cookie =
      xcb_query_extension(c, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_query_extension_reply_t* reply = xcb_query_extension_reply(c, cookie, nullptr);
  const bool present = reply && reply->present;
  std::free(reply);
  return present;
}

}  // namespace

RenderPath chooseRenderPath(const RenderEnvironment& env) {
  if (env.backendChosenByUser || !env.displayReachable) return RenderPath::Gl;
  if (env.glForcedToSoftware || !env.directRendering) return RenderPath::Software;
  return RenderPath::Gl;
}

RenderProbe::RenderProbe() {
  RenderEnvironment& env = env_;
  env.backendChosenByUser = !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") ||
                            !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND") ||
                            !qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION");
  env.glForcedToSoftware = truthy(qgetenv("LIBGL_ALWAYS_SOFTWARE"));
  if (env.backendChosenByUser) return;  // nothing to ask the display

  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return;
  }
  connection_ = c;
  env.displayReachable = true;
  env.directRendering = hasExtension(c, "DRI3") || hasExtension(c, "DRI2");
}

RenderProbe::~RenderProbe() { close(); }

void RenderProbe::close() {
  if (connection_) xcb_disconnect(static_cast<xcb_connection_t*>(connection_));
  connection_ = nullptr;
}

void applyRenderPath(RenderPath path) {
  if (path == RenderPath::Software) {
    // No GL integration is loaded at all, and the web engine, seeing the raster scene graph,
    // turns its GPU process off and composites in software.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    qputenv("QT_QUICK_BACKEND", "software");
    return;
  }
  // The module's web engine shares GL contexts with the widgets.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace orv::host
