// Ways out through the exam page, tried on a real page with every host name sent to one
// loopback server: links to other schemes (in the page and in a frame), new windows of them,
// and requests of the page to blocked hosts (fetch, WebSocket, image). A stand-in for the
// desktop's launcher, first on PATH, records every call it gets.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QWebEngineView>

#include "app/tests/helpers/exam_screen_fixture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/qt_print.h"

namespace orv {
namespace {

const char kExamPage[] = R"(<!doctype html><html><body style="margin:0">
<a id="mailto" href="mailto:guru@example.org" style="display:block;height:40px">surat</a>
<a id="settings" href="ms-settings:network" style="display:block;height:40px">setelan</a>
<a id="edge" href="microsoft-edge:https://chatgpt.com/" style="display:block;height:40px">edge</a>
<iframe id="frame" src="/frame" style="display:block;width:300px;height:60px;border:0"></iframe>
<p id="soal">Soal 1</p>
</body></html>)";

const char kFramePage[] = R"(<!doctype html><html><body style="margin:0">
<a id="inner" href="mailto:teman@example.org" style="display:block;height:40px">surat</a>
</body></html>)";

class PageWaysOutTest : public test::ExamScreenFixture {
 protected:
  static void SetUpTestSuite() {
    probe_ = new test::LoopbackServer;
    probe_->on("GET", "/exam", test::ScriptedReply::text(200, kExamPage, "text/html"));
    probe_->on("GET", "/frame", test::ScriptedReply::text(200, kFramePage, "text/html"));
    probe_->on("*", "/answer", test::ScriptedReply::text(200, "jawaban dari luar"));
    probe_->on(
        "GET", "/forms/d/e/1FAIpQ/viewform",
        test::ScriptedReply::text(200, "<!doctype html><p id=isian>Formulir</p>", "text/html"));
    probe_->on(
        "GET", "/forms/d/1AbC/edit",
        test::ScriptedReply::text(200, "<!doctype html><p id=editor>Editor</p>", "text/html"));
    // Test-only: every host name reaches the probe server, before the first profile.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--host-resolver-rules=\"MAP * 127.0.0.1:" + QByteArray::number(probe_->port()) + "\"");
    launcherDir_ = new test::TempDir;
    const QString launcher = launcherDir_->path() + "/xdg-open";
    QFile f(launcher);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/calls\"\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", launcherDir_->path().toUtf8() + ':' + qgetenv("PATH"));
  }
  static void TearDownTestSuite() {
    delete probe_;
    delete launcherDir_;
  }

  PageWaysOutTest() { requests = &guard; }

  void SetUp() override {
    ExamScreenFixture::SetUp();
    WebEnvironment* env = QCoro::waitFor(runtime.ensureInitialized());
    ASSERT_NE(env, nullptr);
    env->setRequestFilter([this](const WebRequest& r) { return guard.allows(r); });
  }

  ExamWebView* openProbe() {
    return openSession(ExamSession(QStringLiteral("UJIAN02"),
                                   QStringLiteral("http://ujian.test/exam"),
                                   QStringLiteral("Ujian"), std::nullopt, std::nullopt,
                                   {QStringLiteral("ujian.test")}, QStringLiteral("tok")));
  }

  static QStringList launcherCalls() {
    QFile f(launcherDir_->path() + "/calls");
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }

  // A real click (a user gesture, as the engine requires before it hands a scheme on) at the
  // middle of the element, in the page or in its frame.
  void realClick(const QString& element) {
    const QVariant rect =
        js(QStringLiteral("(() => { const e = %1; const r = e.getBoundingClientRect();"
                          " const o = e.ownerDocument === document ? {x:0,y:0} :"
                          " document.getElementById('frame').getBoundingClientRect();"
                          " return [o.x + r.x + r.width / 2, o.y + r.y + r.height / 2]; })()")
               .arg(element));
    const QVariantList xy = rect.toList();
    ASSERT_EQ(xy.size(), 2);
    QWidget* view = screen->webView()->widget();
    const QPoint at = view->mapToGlobal(QPoint(int(xy[0].toDouble()), int(xy[1].toDouble())));
    QProcess xdotool;
    xdotool.start("xdotool",
                  {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    ASSERT_TRUE(xdotool.waitForFinished(10000));
  }

  QString noticeText() const {
    return window.currentNotice() ? window.currentNotice()->text() : QString();
  }
  QStringList activityOf(const QString& category) const {
    QStringList out;
    for (const auto& e : activity.entries())
      if (e.category == category) out << e.message;
    return out;
  }

  WebRequestGuard guard{config, activity};
  static inline test::LoopbackServer* probe_ = nullptr;
  static inline test::TempDir* launcherDir_ = nullptr;
};

TEST_F(PageWaysOutTest, OtherSchemesNeverReachTheLauncherAndTellTheStudent) {
  openProbe();
  struct Case {
    QString element;
    QString notice;  // empty: a frame's navigation, refused silently
  };
  const Case cases[] = {
      {"document.getElementById('mailto')", "Akses keluar ke mailto: diblokir selama ujian!"},
      {"document.getElementById('settings')",
       "Akses keluar ke ms-settings: diblokir selama ujian!"},
      {"document.getElementById('edge')", "Akses keluar ke microsoft-edge: diblokir selama ujian!"},
      {"document.getElementById('frame').contentDocument.getElementById('inner')", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element.toStdString());
    if (window.currentNotice()) window.currentNotice()->dismiss();
    ASSERT_TRUE(test::spinUntil([&] { return noticeText().isEmpty(); }, 5000));
    realClick(c.element);
    if (!c.notice.isEmpty()) {
      EXPECT_TRUE(test::spinUntil([&] { return noticeText() == c.notice; }, 5000))
          << noticeText().toStdString();
    } else {
      test::spinFor(500);
    }
  }
  test::spinFor(500);
  EXPECT_EQ(launcherCalls(), QStringList()) << "handed to the desktop's launcher";
  EXPECT_EQ(js("location.href").toString(), "http://ujian.test/exam");
  EXPECT_FALSE(screen->isOverloaded());
  const QStringList logged = activityOf("NAVIGATION_BLOCKED");
  EXPECT_TRUE(logged.contains(
      "Navigasi halaman ujian ke mailto: diblokir: skema alamat tidak diizinkan (mailto:)"))
      << logged.join('\n').toStdString();
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(),
                          [](const QString& m) { return m.contains("ms-settings:"); }));
}

TEST_F(PageWaysOutTest, NewWindowsOfOtherSchemesNeverReplaceTheExam) {
  openProbe();
  for (const char* target : {"data:text/html,<h1 id=x>bukan ujian</h1>", "qrc:/web/page_script.js",
                             "about:blank", "view-source:http://ujian.test/exam"}) {
    SCOPED_TRACE(target);
    js(QStringLiteral("window.open(%1)")
           .arg(QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromUtf8(target)})
                                      .toJson(QJsonDocument::Compact))
                    .mid(1)
                    .chopped(1)));
    test::spinFor(500);
    EXPECT_EQ(js("location.href").toString(), "http://ujian.test/exam");
    EXPECT_EQ(js("document.getElementById('soal') ? 1 : 0").toInt(), 1);
  }
  EXPECT_EQ(loads(), 1);
}

TEST_F(PageWaysOutTest, RequestsToBlockedHostsAreRefusedAndCountedPerHost) {
  openProbe();
  probe_->clearRequests();
  // A page script's fetch, WebSocket and image to blocked hosts.
  js("window.got = []; "
     "fetch('http://chatgpt.com/answer').then(r => r.text()).then(t => got.push('fetch:' + t),"
     "  () => got.push('fetch:refused'));"
     "try { const ws = new WebSocket('ws://gemini.google.com/answer');"
     "  ws.onopen = () => got.push('ws:open'); ws.onerror = () => got.push('ws:refused'); }"
     "catch (e) { got.push('ws:refused'); }"
     "const img = new Image(); img.onload = () => got.push('img:loaded');"
     "img.onerror = () => got.push('img:refused');"
     "img.src = 'http://translate.google.com/answer?q=jawaban+saya';"
     "fetch('http://ujian.test/answer').then(r => r.text()).then(t => got.push('own:' + t));");
  ASSERT_TRUE(test::spinUntil([&] { return js("got.length").toInt() == 4; }, 10000))
      << js("JSON.stringify(got)").toString().toStdString();
  const QStringList got = js("got").toStringList();
  EXPECT_TRUE(got.contains("fetch:refused")) << got.join(',').toStdString();
  EXPECT_TRUE(got.contains("ws:refused")) << got.join(',').toStdString();
  EXPECT_TRUE(got.contains("img:refused")) << got.join(',').toStdString();
  EXPECT_TRUE(got.contains("own:jawaban dari luar")) << "the exam's own host still answers";
  for (const auto& r : probe_->requests())
    EXPECT_EQ(r.header("Host").find("google"), std::string::npos) << r.header("Host");
  for (const auto& r : probe_->requests())
    EXPECT_EQ(r.header("Host").find("chatgpt"), std::string::npos) << r.header("Host");

  // A page that tries again and again: the first refusal is logged, then counts.
  js("for (let i = 0; i < 11; i++) fetch('http://chatgpt.com/answer?i=' + i).catch(() => {});");
  ASSERT_TRUE(test::spinUntil([&] { return guard.refusedRequests("chatgpt.com") == 12; }, 10000))
      << guard.refusedRequests("chatgpt.com");
  const QStringList logged = activityOf("REQUEST_BLOCKED");
  EXPECT_EQ(logged.filter("chatgpt.com").size(), 2) << logged.join('\n').toStdString();
  EXPECT_TRUE(logged.contains(
      "Permintaan halaman ke chatgpt.com diblokir 10 kali: daftar blokir (chatgpt.com)"))
      << logged.join('\n').toStdString();
  EXPECT_TRUE(logged.contains(
      "Permintaan halaman ke translate.google.com diblokir: daftar blokir (translate.google.com)"));
}

// A student with a Google account on the exam page: any form's editor, and an Apps Script
// web app's output host, are refused with the notice and logged; the form itself opens.
TEST_F(PageWaysOutTest, FormsEditorAndScriptOutputAreRefusedAndLogged) {
  openSession(ExamSession(QStringLiteral("UJIAN03"), QStringLiteral("http://ujian.test/exam"),
                          QStringLiteral("Ujian"), std::nullopt, std::nullopt,
                          {QStringLiteral("ujian.test"), QStringLiteral("docs.google.com"),
                           QStringLiteral("googleusercontent.com")},
                          QStringLiteral("tok")));
  struct Case {
    const char* url;
    const char* host;
    const char* reason;
  };
  const Case cases[] = {
      {"http://docs.google.com/forms/d/1AbC/edit#responses", "docs.google.com",
       "editor formulir, bukan halaman pengisian (docs.google.com/forms)"},
      {"http://n-4phqdc5ewpynrmamohcqijxszfqg4bi3s4ibvyi-0lu-script.googleusercontent.com/"
       "userCodeAppPanel",
       "n-4phqdc5ewpynrmamohcqijxszfqg4bi3s4ibvyi-0lu-script.googleusercontent.com",
       "daftar blokir (n-*-script.googleusercontent.com)"},
  };
  probe_->clearRequests();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    if (window.currentNotice()) window.currentNotice()->dismiss();
    ASSERT_TRUE(test::spinUntil([&] { return noticeText().isEmpty(); }, 5000));
    js(QStringLiteral("location.href = '%1'").arg(QString::fromUtf8(c.url)));
    const QString notice =
        QStringLiteral("Akses keluar ke %1 diblokir selama ujian!").arg(QString::fromUtf8(c.host));
    EXPECT_TRUE(test::spinUntil([&] { return noticeText() == notice; }, 5000))
        << noticeText().toStdString();
    EXPECT_TRUE(activityOf("NAVIGATION_BLOCKED")
                    .contains(QStringLiteral("Navigasi halaman ujian ke %1 diblokir: %2")
                                  .arg(QString::fromUtf8(c.host), QString::fromUtf8(c.reason))))
        << activityOf("NAVIGATION_BLOCKED").join('\n').toStdString();
  }
  EXPECT_EQ(js("location.href").toString(), "http://ujian.test/exam");
  EXPECT_EQ(probe_->requestCount("/forms/d/1AbC/edit"), 0u);

  js("location.href = 'http://docs.google.com/forms/d/e/1FAIpQ/viewform'");
  EXPECT_TRUE(test::spinUntil(
      [&] { return js("document.getElementById('isian') ? 1 : 0").toInt() == 1; }, 10000))
      << js("location.href").toString().toStdString();
}

}  // namespace
}  // namespace orv
