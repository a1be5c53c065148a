#include "app/core/services/web_engine_warm_up.h"

#include <QUrl>

#include "app/core/platform/web_engine.h"
#include "app/core/services/webview_runtime_service.h"

namespace orv {

WebEngineWarmUp::WebEngineWarmUp(WebViewRuntimeService& runtime) : runtime_(runtime) {}

WebEngineWarmUp::~WebEngineWarmUp() { *alive_ = false; }

QCoro::Task<> WebEngineWarmUp::start() {
  if (started_) co_return;
  started_ = true;
  const std::shared_ptr<bool> alive = alive_;
  WebEnvironment* env = co_await runtime_.ensureInitialized();
  if (!*alive || !env) co_return;
  // Never shown: a web view shown in the kiosk window turns that window into a composited one,
  // which Qt does by replacing its native window, and the host keeps its own hold on that.
  page_ = std::make_unique<WebView>(*env, WebViewSettings{});
  QObject::connect(page_.get(), &WebView::loadStopped, page_.get(), [this] {
    if (page_) page_.release()->deleteLater();  // not from inside its own signal
  });
  page_->load(QUrl(QStringLiteral("about:blank")));
}

}  // namespace orv
