// Starts the web engine while the entry screen shows, so that the first exam page loads on a
// warm engine: the shared environment first (the browser's own start-up), then one hidden page
// with its renderer process, which the first exam screen takes over and loads its exam into.
#pragma once

#include <qcorotask.h>
#include <memory>

namespace orv {

class WebView;
class WebViewRuntimeService;

class WebEngineWarmUp {
 public:
  explicit WebEngineWarmUp(WebViewRuntimeService& runtime);
  ~WebEngineWarmUp();
  WebEngineWarmUp(const WebEngineWarmUp&) = delete;
  WebEngineWarmUp& operator=(const WebEngineWarmUp&) = delete;

  // Completes once the environment exists (or could not be made) and the page's renderer
  // has run a first script; a second call does nothing.
  QCoro::Task<> start();
  // The warm page, once: none before the environment exists, after it was taken, or when its
  // environment has been closed since. It has loaded no document and so has no history.
  std::unique_ptr<WebView> takePage();
  // Whether the page's renderer is still starting.
  bool warming() const { return page_ != nullptr && !warm_; }

 private:
  WebViewRuntimeService& runtime_;
  bool started_ = false;
  bool warm_ = false;
  std::unique_ptr<WebView> page_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orv
