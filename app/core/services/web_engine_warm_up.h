// Starts the web engine while the entry screen shows, so that the first exam page loads on a
// warm engine: the shared environment first (the browser's own start-up), then one hidden page
// on an empty document, which makes the engine start its helper processes. The page goes as
// soon as that document has loaded, so it never holds a renderer while an exam runs.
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

  // Completes once the environment exists (or could not be made) and the empty page has been
  // asked for; a second call does nothing.
  QCoro::Task<> start();
  // Whether the empty page is still loading.
  bool warming() const { return page_ != nullptr; }

 private:
  WebViewRuntimeService& runtime_;
  bool started_ = false;
  std::unique_ptr<WebView> page_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orv
