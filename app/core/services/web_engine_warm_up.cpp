#include "app/core/services/web_engine_warm_up.h"

#include <QUrl>

#include "app/core/platform/web_engine.h"
#include "app/core/services/webview_runtime_service.h"

namespace orv {

WebEngineWarmUp::WebEngineWarmUp(WebViewRuntimeService& runtime) : runtime_(runtime) {}

WebEngineWarmUp::~WebEngineWarmUp() { *alive_ = false; }

QCoro::Task<> WebEngineWarmUp::start(QPointer<QWidget> window) {
  if (started_) co_return;
  started_ = true;
  const std::shared_ptr<bool> alive = alive_;
  WebEnvironment* env = co_await runtime_.ensureInitialized();
  if (!*alive || !env) co_return;
  page_ = std::make_unique<WebView>(*env, WebViewSettings{});
  if (window) {
    // Shown, but one pixel large and under every screen: nobody sees it.
    QWidget* w = page_->widget();
    w->setParent(window);
    w->setGeometry(0, 0, 1, 1);
    w->show();
    w->lower();
  }
  QObject::connect(page_.get(), &WebView::loadStopped, page_.get(), [this] {
    if (page_) page_.release()->deleteLater();  // not from inside its own signal
  });
  page_->load(QUrl(QStringLiteral("about:blank")));
}

}  // namespace orv
