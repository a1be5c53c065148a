// Every request of the pages of one profile, of any resource type, put to one filter before
// the engine sends it: the profile-level counterpart of the navigation decision.
#pragma once

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <functional>

namespace orv {

struct WebRequest {
  QUrl url;
  QUrl firstPartyUrl;    // the page the request is made for
  QString resourceType;  // "xhr", "websocket", "image", ... for logs
};

class RequestInterceptor : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT
 public:
  // true lets the request go on.
  using Filter = std::function<bool(const WebRequest&)>;

  explicit RequestInterceptor(Filter filter, QObject* parent = nullptr);

  // Qt 6 calls this on the UI thread, where the filter's owner lives.
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

 private:
  Filter filter_;
};

}  // namespace orv
