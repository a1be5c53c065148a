#include "app/core/platform/request_interceptor.h"

namespace orv {

namespace {

QString resourceTypeName(QWebEngineUrlRequestInfo::ResourceType type) {
  using I = QWebEngineUrlRequestInfo;
  switch (type) {
    case I::ResourceTypeMainFrame:
      return QStringLiteral("main_frame");
    case I::ResourceTypeSubFrame:
      return QStringLiteral("frame");
    case I::ResourceTypeStylesheet:
      return QStringLiteral("style");
    case I::ResourceTypeScript:
      return QStringLiteral("script");
    case I::ResourceTypeImage:
      return QStringLiteral("image");
    case I::ResourceTypeFontResource:
      return QStringLiteral("font");
    case I::ResourceTypeMedia:
      return QStringLiteral("media");
    case I::ResourceTypeXhr:
      return QStringLiteral("xhr");
    case I::ResourceTypePing:
      return QStringLiteral("beacon");
    case I::ResourceTypeWebSocket:
      return QStringLiteral("websocket");
    case I::ResourceTypeWorker:
    case I::ResourceTypeSharedWorker:
    case I::ResourceTypeServiceWorker:
      return QStringLiteral("worker");
    default:
      return QStringLiteral("other");
  }
}

}  // namespace

RequestInterceptor::RequestInterceptor(Filter filter, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), filter_(std::move(filter)) {}

void RequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (!filter_) return;
  const WebRequest request{info.requestUrl(), info.firstPartyUrl(),
                           resourceTypeName(info.resourceType())};
  if (!filter_(request)) info.block(true);
}

}  // namespace orv
