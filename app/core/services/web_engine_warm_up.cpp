#include "app/core/services/web_engine_warm_up.h"

#include <QPointer>

#include "app/core/platform/startup_marks.h"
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
  StartupMarks::fromEnvironment().mark("engine_ready");
  // Never shown here: a web view shown in the kiosk window turns that window into a composited
  // one, which Qt does by replacing its native window, and the host keeps its own hold on that.
  // The exam screen shows it, as it would its own.
  page_ = std::make_unique<WebView>(*env, WebViewSettings{});
  // A script on the page's initial empty document starts its renderer process, which the
  // first navigation then reuses. Loading a document instead would leave it in the history.
  QPointer<WebView> page(page_.get());
  co_await page->runJavaScript(QStringLiteral("0"));
  if (!*alive || !page || page != page_.get()) co_return;
  warm_ = true;
  StartupMarks::fromEnvironment().mark("engine_warm");
}

std::unique_ptr<WebView> WebEngineWarmUp::takePage() {
  if (page_ && (!page_->environment() || page_->environment()->isClosed())) page_.reset();
  warm_ = false;
  return std::move(page_);
}

}  // namespace orv
