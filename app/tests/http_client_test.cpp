#include "app/core/platform/http_client.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTcpServer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/event_wait.h"
#include "tests/support/loopback_server.h"
#include "tests/support/qt_print.h"
#include "tests/support/run_task.h"
#include "tests/support/stalled_listener.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::ScriptedReply;

HttpClient::Options optionsFor(const LoopbackServer& server) {
  HttpClient::Options o;
  o.baseUrl = server.baseUrl();
  o.defaultHeaders = {{"Accept", "application/json"}, {"User-Agent", "OrvTest/1.0"}};
  o.connectTimeout = 2000ms;
  o.receiveTimeout = 2000ms;
  return o;
}

struct StatusCase {
  const char* name;
  ScriptedReply reply;
  bool ok;
  int status;
  bool jsonDecoded;
};

TEST(HttpClient, StatusesAndContentTypes) {
  const std::vector<StatusCase> cases = {
      {"200 json", ScriptedReply::json(200, R"({"a":1})"), true, 200, true},
      {"201 json with charset",
       ScriptedReply::text(201, R"({"a":1})", "application/json; charset=utf-8"), true, 201, true},
      {"200 problem+json", ScriptedReply::text(200, R"({"a":1})", "application/problem+json"), true,
       200, true},
      {"200 json-looking text", ScriptedReply::text(200, R"({"a":1})"), true, 200, false},
      {"200 broken json", ScriptedReply::json(200, "{oops"), true, 200, false},
      {"200 json nested far too deep",
       ScriptedReply::json(
           200, R"({"b":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"a":1})"),
       true, 200, false},
      {"404 json", ScriptedReply::json(404, R"({"a":1})"), false, 404, true},
      {"503 empty", ScriptedReply::text(503, ""), false, 503, false},
      {"400 empty", ScriptedReply::text(400, ""), false, 400, false},
      {"401 json", ScriptedReply::json(401, R"({"a":1})"), false, 401, true},
      {"405 empty", ScriptedReply::text(405, ""), false, 405, false},
      {"500 text", ScriptedReply::text(500, "boom"), false, 500, false},
  };
  LoopbackServer server;
  HttpClient client(optionsFor(server));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.enqueue("GET", "/x", c.reply);
    const HttpResult r = test::runTask(client.get("/x"));
    ASSERT_EQ(r.ok(), c.ok);
    const HttpResponse* resp = r.anyResponse();
    ASSERT_NE(resp, nullptr);
    EXPECT_EQ(resp->status, c.status);
    EXPECT_EQ(resp->json.has_value(), c.jsonDecoded);
    if (c.jsonDecoded) EXPECT_EQ((*resp->json)["a"], 1);
    if (!c.ok) {
      EXPECT_EQ(r.failure().kind, HttpFailureKind::BadResponse);
      EXPECT_TRUE(r.failure().text().startsWith(QStringLiteral("HTTP %1").arg(c.status)))
          << r.failure().text().toStdString();
    }
  }
}

TEST(HttpClient, SendsDefaultAndRequestHeadersAndJsonBodyUnderBaseUrl) {
  LoopbackServer server;
  server.on("POST", "/api/thing", ScriptedReply::json(200, "{}"));
  HttpClient::Options o = optionsFor(server);
  o.baseUrl = QUrl(server.baseUrl().toString() + "/api/");  // a base with a path keeps it
  HttpClient client(o);
  const HttpResult r =
      test::runTask(client.postJson("thing", Json{{"code", "ABC"}}, {{"X-Extra", "yes"}}));
  ASSERT_TRUE(r.ok()) << r.failure().text().toStdString();
  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].path, "/api/thing");
  EXPECT_EQ(reqs[0].header("accept"), "application/json");
  EXPECT_EQ(reqs[0].header("user-agent"), "OrvTest/1.0");
  EXPECT_EQ(reqs[0].header("x-extra"), "yes");
  EXPECT_EQ(reqs[0].header("content-type"), "application/json");
  EXPECT_EQ(reqs[0].body, R"({"code":"ABC"})");
}

// The network layer asks the thread that made a request for each piece of its body; sent
// from a worker, the body must go out while the calling thread is held up (drawing, here).
TEST(HttpClient, ABodySentFromAWorkerGoesOutWhileTheCallerIsBusy) {
  LoopbackServer server;
  std::atomic<bool> callerBusy{false};
  std::atomic<bool> arrivedWhileBusy{false};
  server.on("POST", "/api/resolve", [&](const test::RecordedRequest& request) {
    if (request.body == R"({"code":"ABC"})") arrivedWhileBusy = callerBusy.load();
    return ScriptedReply::json(200, R"({"ok":true})");
  });
  HttpClient client(optionsFor(server));
  HttpRequest request;
  request.method = "POST";
  request.url = "/api/resolve";
  request.headers = {{"Content-Type", "application/json"}};
  request.body = R"({"code":"ABC"})";
  QCoro::Task<HttpResult> sending = client.sendFromWorker(std::move(request));
  callerBusy = true;
  // No event is handled meanwhile, as during a long paint.
  const auto until = std::chrono::steady_clock::now() + 3s;
  while (!arrivedWhileBusy && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(5ms);
  callerBusy = false;
  const HttpResult r = test::runTask(std::move(sending));
  ASSERT_TRUE(r.ok()) << r.failure().text().toStdString();
  EXPECT_EQ(r.response().body, R"({"ok":true})");
  EXPECT_TRUE(arrivedWhileBusy) << "the body waited for the calling thread";
}

// Without its owner the services the awaiting code would go on with are gone (a module torn
// down mid-request); the answer must not resume it. With the owner alive it does.
TEST(HttpClient, AWorkersAnswerResumesItsCallerOnlyWhileTheOwnerExists) {
  for (const bool ownerGone : {false, true}) {
    SCOPED_TRACE(ownerGone ? "owner gone" : "owner alive");
    LoopbackServer server;
    ScriptedReply slow = ScriptedReply::json(200, "{}");
    slow.delay = 200ms;
    server.on("GET", "/slow", slow);
    auto owner = std::make_unique<QObject>();
    HttpClient::Options options = optionsFor(server);
    options.owner = owner.get();
    HttpClient client(options);
    bool resumed = false;
    HttpRequest request;
    request.url = QStringLiteral("/slow");
    auto awaiting = [](HttpClient& c, HttpRequest r, bool* done) -> QCoro::Task<> {
      co_await c.sendFromWorker(std::move(r));
      *done = true;
    }(client, request, &resumed);
    if (ownerGone) owner.reset();
    test::spinUntil([&] { return server.requestCount("/slow") == 1; });
    test::spinFor(600);
    EXPECT_EQ(resumed, !ownerGone);
  }
}

TEST(HttpClient, AbsoluteUrlIgnoresBaseUrl) {
  LoopbackServer server;
  server.on("GET", "/abs", ScriptedReply::text(200, "hi"));
  HttpClient::Options o;
  o.baseUrl = QUrl("http://127.0.0.1:1");
  HttpClient client(o);
  const HttpResult r = test::runTask(client.get(QString::fromStdString(server.url("/abs"))));
  ASSERT_TRUE(r.ok()) << r.failure().text().toStdString();
  EXPECT_EQ(r.response().body, "hi");
}

TEST(HttpClient, SlowAnswerIsReceiveTimeoutNotCancel) {
  LoopbackServer server;
  ScriptedReply slow = ScriptedReply::json(200, "{}");
  slow.delay = 800ms;
  server.on("GET", "/slow", slow);
  HttpClient::Options o = optionsFor(server);
  o.receiveTimeout = 200ms;
  HttpClient client(o);
  const HttpResult r = test::runTask(client.get("/slow"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().kind, HttpFailureKind::ReceiveTimeout);
  EXPECT_TRUE(r.failure().text().startsWith("receiveTimeout")) << r.failure().text().toStdString();
}

TEST(HttpClient, UnansweredConnectIsConnectTimeout) {
  test::StalledListener stalled;
  HttpClient::Options o;
  o.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(stalled.port()));
  o.connectTimeout = 200ms;
  o.receiveTimeout = 5000ms;
  HttpClient client(o);
  const HttpResult r = test::runTask(client.get("/"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().kind, HttpFailureKind::ConnectTimeout) << r.failure().text().toStdString();
}

TEST(HttpClient, RefusedAndDroppedConnectionsAreConnectionErrors) {
  int closedPort = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    closedPort = probe.serverPort();
  }
  LoopbackServer server;
  server.on("GET", "/drop", ScriptedReply::drop());
  HttpClient client(optionsFor(server));

  const HttpResult refused =
      test::runTask(client.get(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.failure().kind, HttpFailureKind::ConnectionError);
  EXPECT_TRUE(refused.failure().message.contains("refused", Qt::CaseInsensitive))
      << refused.failure().message.toStdString();
  EXPECT_EQ(refused.anyResponse(), nullptr);

  const HttpResult dropped = test::runTask(client.get("/drop"));
  ASSERT_FALSE(dropped.ok());
  EXPECT_EQ(dropped.failure().kind, HttpFailureKind::ConnectionError)
      << dropped.failure().text().toStdString();
  EXPECT_FALSE(dropped.failure().message.isEmpty());
}

TEST(HttpClient, CancelAllEndsRequestsWithCancelled) {
  LoopbackServer server;
  ScriptedReply slow = ScriptedReply::json(200, "{}");
  slow.delay = 1000ms;
  server.on("GET", "/slow", slow);
  HttpClient client(optionsFor(server));
  QTimer::singleShot(100, [&] { client.cancelAll(); });
  const HttpResult r = test::runTask(client.get("/slow"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().kind, HttpFailureKind::Cancelled);
}

// Every body has a cap: one kept in memory and one written to a sink, announced by its length
// or sent without one.
TEST(HttpClient, BodiesOverTheCapEndAsTooLarge) {
  LoopbackServer server;
  server.on("GET", "/long", ScriptedReply::text(200, std::string(200'000, 'x')));
  ScriptedReply headOnly = ScriptedReply::text(200, "");
  headOnly.headers = {{"Content-Length", "200000"}};
  server.on("HEAD", "/setup.exe", headOnly);
  server.on("GET", "/unannounced", [](const test::RecordedRequest&) {
    // Not a text type: the server would compress that, and the compressor holds bytes back.
    ScriptedReply r = ScriptedReply::text(200, "", "application/octet-stream");
    r.trickle = {1ms, 3000};
    return r;
  });
  server.on("GET", "/short", ScriptedReply::text(200, std::string(1000, 'x')));
  const struct {
    const char* name;
    const char* path;
    bool toSink;
    bool ok;
  } cases[] = {
      {"announced, read whole", "/long", false, false},
      {"announced, to a sink", "/long", true, false},
      {"unannounced, read whole", "/unannounced", false, false},
      {"unannounced, to a sink", "/unannounced", true, false},
      {"within the cap", "/short", false, true},
      {"within the cap, to a sink", "/short", true, true},
  };
  HttpClient client(optionsFor(server));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    HttpRequest request;
    request.url = c.path;
    request.maxBodyBytes = 2000;
    if (c.toSink) request.bodySink = &sink;
    const HttpResult r = test::runTask(client.send(std::move(request)));
    ASSERT_EQ(r.ok(), c.ok) << (r.ok() ? "ok" : r.failure().text().toStdString());
    if (!c.ok) {
      EXPECT_EQ(r.failure().kind, HttpFailureKind::TooLarge);
      EXPECT_EQ(r.failure().userText(), "jawaban server terlalu besar");
    }
    EXPECT_LE(sink.size(), 2000);
  }
  // A HEAD answer announces a length it does not carry: that is no body over the cap.
  HttpRequest head;
  head.method = "HEAD";
  head.url = "/setup.exe";
  head.maxBodyBytes = 2000;
  const HttpResult headed = test::runTask(client.send(std::move(head)));
  ASSERT_TRUE(headed.ok()) << headed.failure().text().toStdString();
  EXPECT_EQ(headed.response().header("content-length"), "200000");

  // Without a cap of its own a request gets the client's.
  HttpClient::Options small = optionsFor(server);
  small.maxBodyBytes = 500;
  HttpClient capped(small);
  const HttpResult r = test::runTask(capped.get("/short"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().kind, HttpFailureKind::TooLarge);
}

// One byte well inside every receive time-out keeps the silence short, not the download.
TEST(HttpClient, ATrickleEndsAtTheDeadline) {
  LoopbackServer server;
  server.on("GET", "/trickle", [](const test::RecordedRequest&) {
    ScriptedReply r = ScriptedReply::text(200, "", "application/octet-stream");
    r.trickle = {50ms, 1000};
    return r;
  });
  HttpClient::Options o = optionsFor(server);
  o.receiveTimeout = 400ms;
  HttpClient client(o);
  QBuffer sink;
  sink.open(QIODevice::WriteOnly);
  HttpRequest request;
  request.url = "/trickle";
  request.bodySink = &sink;
  request.deadline = 600ms;
  const HttpResult r = test::runTask(client.send(std::move(request)));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().kind, HttpFailureKind::ReceiveTimeout);
  EXPECT_EQ(r.failure().message, "Not finished within 600 ms");
  EXPECT_GT(sink.size(), 0);  // bytes did arrive all along
}

TEST(HttpClient, FailureKindTextForms) {
  EXPECT_EQ(httpFailureKindText(HttpFailureKind::ConnectTimeout), "connectionTimeout");
  EXPECT_EQ(httpFailureKindText(HttpFailureKind::ReceiveTimeout), "receiveTimeout");
  EXPECT_EQ(httpFailureKindText(HttpFailureKind::ConnectionError), "connectionError");
  EXPECT_EQ(httpFailureKindText(HttpFailureKind::BadResponse), "badResponse");
  EXPECT_EQ(httpFailureKindText(HttpFailureKind::Cancelled), "cancel");
  EXPECT_EQ(httpFailureKindText(HttpFailureKind::TooLarge), "tooLarge");
  HttpFailure f{HttpFailureKind::ConnectionError, "Connection refused", std::nullopt};
  EXPECT_EQ(f.text(), "connectionError: Connection refused");
}

}  // namespace
}  // namespace orv
