// The page script on real Chromium pages: the dev exam server's sample form, served on
// loopback, loaded into a QWebEngineView and injected after loadFinished the way the exam
// screen does it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <memory>
#include <thread>

#include "app/core/app_config.h"
#include "tests/support/event_wait.h"
#include "tools/dev-exam-server/exam_pages.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

// The sample pages, answered by the dev exam server's own route code.
class PageServer {
 public:
  PageServer() {
    orv::dev::registerExamPages(server_, std::make_shared<orv::dev::ExamPages>(ORV_DEV_PAGES_DIR));
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PageServer() {
    server_.stop();
    thread_.join();
  }
  QUrl url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

QString pageScript() {
  QFile f(QStringLiteral(":/assets/web/page_script.js"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

class PageScriptTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new PageServer; }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    script_ = pageScript();
    ASSERT_FALSE(script_.isEmpty()) << "page script missing from the resources";
    profile_ = std::make_unique<QWebEngineProfile>();  // off the record: storage per test
    view_ = std::make_unique<QWebEngineView>();
    page_ = new QWebEnginePage(profile_.get(), view_.get());
    view_->setPage(page_);
    view_->resize(1000, 1400);
    view_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
    view_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get()));
  }
  void TearDown() override {
    view_.reset();  // pages before their profile
    profile_.reset();
  }

  // Loads `path`, then injects the script as the exam screen does after each load stop.
  void open(const QString& path) { loadAndInject(server_->url(path)); }
  void loadAndInject(const QUrl& url) {
    QSignalSpy finished(page_, &QWebEnginePage::loadFinished);
    page_->load(url);
    ASSERT_TRUE(finished.wait(15000)) << url.toString().toStdString();
    ASSERT_TRUE(finished.first().first().toBool()) << url.toString().toStdString();
    inject();
  }
  void inject() { js(script_); }

  QVariant js(const QString& code) {
    bool done = false;
    QVariant result;
    page_->runJavaScript(code, [&](const QVariant& v) {
      result = v;
      done = true;
    });
    EXPECT_TRUE(test::spinUntil([&] { return done; }, 10000)) << code.left(80).toStdString();
    return result;
  }
  QString jsText(const QString& code) { return js(code).toString(); }
  bool jsBool(const QString& code) { return js(code).toBool(); }
  bool waitJs(const QString& condition, int ms = 5000) {
    return test::spinUntil([&] { return jsBool(condition); }, ms);
  }

  QWidget* input() { return view_->focusProxy(); }
  QPoint centreOf(const QString& selector) {
    const QVariantList xy = js(QStringLiteral("(function(){var r=document.querySelector('%1')"
                                              ".getBoundingClientRect();return [r.left+r.width/2,"
                                              "r.top+r.height/2];})()")
                                   .arg(selector))
                                .toList();
    return xy.size() == 2 ? QPoint(int(xy[0].toDouble()), int(xy[1].toDouble())) : QPoint();
  }
  void click(const QString& selector) {
    js(QStringLiteral("document.querySelector('%1').scrollIntoView({block:'center'})")
           .arg(selector));
    QTest::mouseClick(input(), Qt::LeftButton, {}, centreOf(selector));
  }
  void type(const QString& selector, const QString& text) {
    const QString before = value(selector);
    click(selector);
    ASSERT_TRUE(waitJs(QStringLiteral("document.hasFocus() && document.activeElement === "
                                      "document.querySelector('%1')")
                           .arg(selector)))
        << selector.toStdString();
    QTest::keyClicks(input(), text);
    ASSERT_TRUE(test::spinUntil([&] { return value(selector) == before + text; }, 5000))
        << selector.toStdString() << " holds " << value(selector).toStdString();
  }
  QString value(const QString& selector) {
    return jsText(QStringLiteral("document.querySelector('%1').value").arg(selector));
  }
  QJsonObject draft(const QString& path) {
    const QString raw =
        jsText(QStringLiteral("localStorage.getItem('talvexor_draft:%1') || ''").arg(path));
    return QJsonDocument::fromJson(raw.toUtf8()).object();
  }
  bool hasDraft(const QString& path) {
    return jsBool(QStringLiteral("localStorage.getItem('talvexor_draft:%1') !== null").arg(path));
  }

  static inline PageServer* server_ = nullptr;
  QString script_;
  std::unique_ptr<QWebEngineProfile> profile_;
  std::unique_ptr<QWebEngineView> view_;
  QWebEnginePage* page_ = nullptr;
};

TEST_F(PageScriptTest, ContextMenuCopyCutAndDragDoNothingPasteStillWorks) {
  open("/exam/blok/viewform");
  // What the page would see after our capture listeners ran.
  js("window.__seen = {};"
     "['contextmenu','copy','cut','dragstart','paste'].forEach(function(t){"
     "  window.addEventListener(t, function(e){ window.__seen[t] = e.defaultPrevented; });"
     "});");

  QTest::mouseClick(input(), Qt::RightButton, {}, centreOf("#intro"));
  EXPECT_TRUE(waitJs("window.__seen.contextmenu === true"));

  QGuiApplication::clipboard()->setText(QStringLiteral("clipboard before"));
  type("#f-esai", "daun menyerap cahaya");
  js("document.querySelector('#f-esai').select()");
  QTest::keyClick(input(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(waitJs("window.__seen.copy === true"));
  QTest::keyClick(input(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_TRUE(waitJs("window.__seen.cut === true"));
  EXPECT_EQ(value("#f-esai"), "daun menyerap cahaya") << "cut removed the text";
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "clipboard before");

  // Dragging and pasting, as the page sees the events.
  EXPECT_TRUE(
      jsBool("(function(){var e=new DragEvent('dragstart',{bubbles:true,cancelable:true});"
             "document.querySelector('#intro').dispatchEvent(e);return e.defaultPrevented;})()"));
  EXPECT_FALSE(
      jsBool("(function(){var e=new ClipboardEvent('paste',{bubbles:true,cancelable:true});"
             "document.querySelector('#f-nama').dispatchEvent(e);return e.defaultPrevented;})()"));
}

TEST_F(PageScriptTest, PageTextIsNotSelectableAnswerFieldsAreAndHelpLinksAreDimmed) {
  open("/exam/gaya/viewform");
  auto userSelect = [&](const char* selector) {
    return jsText(QStringLiteral("getComputedStyle(document.querySelector('%1')).userSelect")
                      .arg(QLatin1String(selector)));
  };
  EXPECT_EQ(userSelect("#intro"), "none");
  EXPECT_EQ(userSelect("#f-nama"), "text");
  EXPECT_EQ(userSelect("#f-esai"), "text");

  // Every help and policy host of the block list gets a dimmed, dead link.
  const AppConfig config = AppConfig::fromBuildSettings();
  for (int i = 0; i < 7 && i < config.navBlockHosts.size(); ++i) {
    QString host = config.navBlockHosts[i];
    const QString href = host == "go.microsoft.com" ? "https://go.microsoft.com/fwlink/?linkid=1"
                                                    : "https://" + host + "/x";
    const QString style =
        jsText(QStringLiteral(
                   "(function(){var a=document.createElement('a');a.href='%1';a.textContent='x';"
                   "document.body.appendChild(a);var s=getComputedStyle(a);"
                   "return s.opacity+'|'+s.pointerEvents;})()")
                   .arg(href));
    EXPECT_EQ(style, "0.25|none") << href.toStdString();
  }
  EXPECT_EQ(jsText("getComputedStyle(document.querySelector('#link-docs')).opacity"), "1");
}

TEST_F(PageScriptTest, TypedAnswersComeBackAfterReloadWithoutOverwritingFilledFields) {
  open("/exam/draf/viewform");
  type("#f-nama", "Budi Santoso");
  type("#f-email", "budi@orvanel.sch.id");
  type("#f-absen", "17");
  type("#f-kelas", "XI IPA 2");
  type("#f-catatan", "izin ke toilet");
  type("#f-esai", "Tumbuhan mengubah cahaya menjadi energi.");
  click("[data-value=Bandung]");
  click("[aria-label=Surabaya]");
  ASSERT_TRUE(waitJs("document.querySelector('#h-ibukota').value === 'Surabaya'"));
  // Choice clicks are saved a moment later.
  ASSERT_TRUE(test::spinUntil(
      [&] { return draft("/exam/draf/viewform")["radios"].toArray() == QJsonArray{"Surabaya"}; },
      3000));

  const QJsonObject saved = draft("/exam/draf/viewform");
  EXPECT_EQ(saved["texts"].toObject()["nama"].toString(), "Budi Santoso");
  EXPECT_EQ(saved["texts"].toObject()["Kelas"].toString(), "XI IPA 2");        // aria-label
  EXPECT_EQ(saved["texts"].toObject()["idx_4"].toString(), "izin ke toilet");  // position
  EXPECT_EQ(saved["radios"].toArray(), QJsonArray{"Surabaya"});

  QSignalSpy finished(page_, &QWebEnginePage::loadFinished);
  page_->triggerAction(QWebEnginePage::Reload);
  ASSERT_TRUE(finished.wait(15000));
  // Injected, and in the same turn the page fills one field itself; the draft must wait.
  const QString nameRightAfter =
      jsText(script_ +
             ";window.__injectedAt = performance.now();"
             "document.addEventListener('input', function (e) {"
             "  if (e.target.id === 'f-nama' && !window.__restoredAt) window.__restoredAt = "
             "performance.now();"
             "});"
             "document.querySelector('#f-email').value = 'dari-server@orvanel.sch.id';"
             "document.querySelector('#f-nama').value");
  EXPECT_EQ(nameRightAfter, "");
  ASSERT_TRUE(waitJs("document.querySelector('#f-nama').value !== ''", 5000));
  EXPECT_GE(js("window.__restoredAt - window.__injectedAt").toDouble(), 590.0);

  EXPECT_EQ(value("#f-nama"), "Budi Santoso");
  EXPECT_EQ(value("#f-email"), "dari-server@orvanel.sch.id");
  EXPECT_EQ(value("#f-absen"), "17");
  EXPECT_EQ(value("#f-kelas"), "XI IPA 2");
  EXPECT_EQ(value("#f-catatan"), "izin ke toilet");
  EXPECT_EQ(value("#f-esai"), "Tumbuhan mengubah cahaya menjadi energi.");
  // The choice was clicked again (the page's own handler ran), and the page saw the input.
  EXPECT_TRUE(waitJs(
      "document.querySelector('[aria-label=Surabaya]').getAttribute('aria-checked') === 'true'"));
  EXPECT_EQ(value("#h-ibukota"), "Surabaya");
  EXPECT_EQ(jsText("document.querySelector('#answered').textContent"), "Terisi: 7");
}

// A key typed before the draft is brought back keeps the other stored answers: the save it
// makes must not replace the whole draft with that one field.
TEST_F(PageScriptTest, AKeyTypedBeforeTheRestoreKeepsTheOtherStoredAnswers) {
  open("/exam/draf/viewform");
  type("#f-nama", "Budi Santoso");
  type("#f-esai", "Tumbuhan mengubah cahaya menjadi energi.");

  QSignalSpy finished(page_, &QWebEnginePage::loadFinished);
  page_->triggerAction(QWebEnginePage::Reload);
  ASSERT_TRUE(finished.wait(15000));
  // Injected, and at once (long before the restore) the student types into another field;
  // the page is hidden in the same turn, so the save is made then.
  js(script_ +
     ";var f = document.querySelector('#f-kelas'); f.value = 'X';"
     "f.dispatchEvent(new Event('input', {bubbles: true}));"
     "window.dispatchEvent(new Event('pagehide'));");
  const QJsonObject early = draft("/exam/draf/viewform")["texts"].toObject();
  EXPECT_EQ(early["Kelas"].toString(), "X");
  EXPECT_EQ(early["nama"].toString(), "Budi Santoso");
  EXPECT_EQ(early["esai"].toString(), "Tumbuhan mengubah cahaya menjadi energi.");

  ASSERT_TRUE(waitJs("document.querySelector('#f-nama').value !== ''", 5000));
  EXPECT_EQ(value("#f-nama"), "Budi Santoso");
  EXPECT_EQ(value("#f-esai"), "Tumbuhan mengubah cahaya menjadi energi.");
  EXPECT_EQ(value("#f-kelas"), "X");
}

// A key's save waits a moment; a page hidden or left in that moment saves at once. The
// page's timers of that delay are held here, so only hiding or leaving can save.
TEST_F(PageScriptTest, AKeyIsSavedWhenThePageIsHiddenOrLeftBeforeItsSaveIsDue) {
  const QString holdSaveTimers = QStringLiteral(
      "window.__held = 0; var plain = window.setTimeout;"
      "window.setTimeout = function (fn, delay) {"
      "  if (delay === 250) { window.__held++; return -1; }"
      "  return plain.apply(window, arguments); };");
  auto typeHeld = [&](const QString& selector, const QString& text) {
    js(holdSaveTimers + QStringLiteral("var f = document.querySelector('%1'); f.value = '%2';"
                                       "f.dispatchEvent(new Event('input', {bubbles: true}));")
                            .arg(selector, text));
    EXPECT_GT(js("window.__held").toInt(), 0) << "the save waits";
  };

  open("/exam/tunda/viewform");
  typeHeld("#f-nama", "Sari");
  EXPECT_FALSE(hasDraft("/exam/tunda/viewform"));
  view_->hide();
  ASSERT_TRUE(waitJs("document.visibilityState === 'hidden'"));
  EXPECT_EQ(draft("/exam/tunda/viewform")["texts"].toObject()["nama"].toString(), "Sari");
  view_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));

  typeHeld("#f-kelas", "XI");
  QSignalSpy finished(page_, &QWebEnginePage::loadFinished);
  page_->triggerAction(QWebEnginePage::Reload);
  ASSERT_TRUE(finished.wait(15000));
  const QJsonObject texts = draft("/exam/tunda/viewform")["texts"].toObject();
  EXPECT_EQ(texts["Kelas"].toString(), "XI");
  EXPECT_EQ(texts["nama"].toString(), "Sari");
}

TEST_F(PageScriptTest, OnlyASubmitButtonClearsTheDraft) {
  open("/exam/tombol/viewform");
  struct Row {
    const char* html;
    bool clears;
  };
  const Row rows[] = {
      {"<button type=button id=b> KIRIM </button>", true},
      {"<div role=button id=b><span>Selesai</span></div>", true},
      {"<button type=button id=b>kumpulkan</button>", true},
      {"<input type=submit id=b value=Submit form=nowhere>", true},
      {"<div role=button id=b jsname=M2UYVd><span>Send</span></div>", true},
      {"<button type=button id=b>Kirim nanti</button>", false},
      {"<button type=button id=b>Kirim jawaban</button>", false},
  };
  // Clicks the page has seen, after our capture listener.
  js("window.__clicks = 0; document.addEventListener('click', function () { window.__clicks++; "
     "});");
  int clicks = 0;
  for (const Row& row : rows) {
    js(QStringLiteral("var old=document.getElementById('b'); if(old) old.remove();"
                      "document.querySelector('.actions').insertAdjacentHTML('beforeend', '%1');"
                      "var f=document.querySelector('#f-nama'); f.value += 'x';"
                      "f.dispatchEvent(new Event('input', {bubbles: true}));")
           .arg(QLatin1String(row.html)));
    ASSERT_TRUE(test::spinUntil([&] { return hasDraft("/exam/tombol/viewform"); }, 3000))
        << row.html;
    click("#b");
    ++clicks;
    ASSERT_TRUE(waitJs(QStringLiteral("window.__clicks === %1").arg(clicks))) << row.html;
    test::spinFor(250);  // past the 120 ms save of a click that is no submission
    EXPECT_EQ(hasDraft("/exam/tombol/viewform"), !row.clears) << row.html;
  }
}

TEST_F(PageScriptTest, KirimOnTheFormClearsTheDraftAndReachesTheResponsePage) {
  open("/exam/kirim/viewform");
  type("#f-nama", "Sari");
  ASSERT_TRUE(test::spinUntil([&] { return hasDraft("/exam/kirim/viewform"); }, 3000));
  QSignalSpy finished(page_, &QWebEnginePage::loadFinished);
  click("#btn-kirim");
  ASSERT_TRUE(finished.wait(15000));
  EXPECT_TRUE(page_->url().path().endsWith("/exam/kirim/formResponse"));
  EXPECT_FALSE(hasDraft("/exam/kirim/viewform"));
}

TEST_F(PageScriptTest, ASavePendingFromAClickJustBeforeKirimDoesNotBringTheDraftBack) {
  open("/exam/segera/viewform");
  // The form stays on screen, as it does while a slow server has not answered the submission.
  js("document.getElementById('exam-form').addEventListener('submit', "
     "function (e) { e.preventDefault(); });");
  type("#f-nama", "Sari");
  click("#f-nama");  // schedules a save 120 ms later
  click("#btn-kirim");
  // The click reaches the page on its own channel: wait until its clearing is seen.
  ASSERT_TRUE(waitJs("localStorage.getItem('talvexor_draft:/exam/segera/viewform') === null"));
  test::spinFor(300);
  EXPECT_FALSE(hasDraft("/exam/segera/viewform"));
}

TEST_F(PageScriptTest, ResponsePageClearsTheDraftsOfItsForm) {
  open("/forms/d/e/1FAIpQLSeAbc/viewform");
  js("localStorage.setItem('talvexor_draft:/forms/d/e/1FAIpQLSeAbc/viewform', '{}');"
     "localStorage.setItem('talvexor_draft:/forms/d/1FAIpQLSeAbc/edit', '{}');"
     "localStorage.setItem('talvexor_draft:/exam/lain/viewform', '{}');"
     "localStorage.setItem('catatan-1FAIpQLSeAbc', 'punya halaman');");
  open("/forms/d/e/1FAIpQLSeAbc/formResponse");
  EXPECT_EQ(jsText("Object.keys(localStorage).sort().join(',')"),
            "catatan-1FAIpQLSeAbc,talvexor_draft:/exam/lain/viewform");

  // A page that only says so in its text counts as a confirmation page too.
  open("/exam/teks/viewform");
  type("#f-nama", "Ani");
  ASSERT_TRUE(test::spinUntil([&] { return hasDraft("/exam/teks/viewform"); }, 3000));
  js("document.querySelector('#intro').textContent = 'Your response has been recorded.'");
  ASSERT_TRUE(test::spinUntil([&] { return !hasDraft("/exam/teks/viewform"); }, 3000));

  // Rendered text: spread over elements and lines it counts, in a script or hidden it does not.
  struct Case {
    const char* path;
    const char* html;
    bool clears;
  };
  const Case cases[] = {
      {"/exam/baris/viewform", "Jawaban Anda\\n   telah <b>direkam</b>.", true},
      {"/exam/skrip/viewform", "<script>var s = \\'jawaban anda telah direkam\\';</script>", false},
      {"/exam/sembunyi/viewform", "<span hidden>Jawaban anda telah direkam</span>", false},
  };
  for (const Case& c : cases) {
    const QString path = QString::fromLatin1(c.path);
    open(path);
    type("#f-nama", "Ani");
    ASSERT_TRUE(test::spinUntil([&] { return hasDraft(path); }, 3000)) << c.path;
    js(QStringLiteral("document.querySelector('#intro').innerHTML = '%1'").arg(c.html));
    type("#f-nama", "k");  // a save looks at the page again
    if (c.clears)
      EXPECT_TRUE(test::spinUntil([&] { return !hasDraft(path); }, 3000)) << c.path;
    else
      EXPECT_TRUE(test::spinUntil(
          [&] { return draft(path)["texts"].toObject()["nama"].toString() == "Anik"; }, 3000))
          << c.path;
  }
}

TEST_F(PageScriptTest, ScoreButtonsAreHiddenAlsoWhenAddedLater) {
  open("/exam/skor/formResponse");
  ASSERT_TRUE(waitJs("!!document.querySelector('#btn-skor')", 5000)) << "page did not add it";
  EXPECT_TRUE(waitJs("getComputedStyle(document.querySelector('#btn-skor')).display === 'none'"));
  EXPECT_EQ(jsText("getComputedStyle(document.querySelector('#link-viewscore')).display"), "none");

  struct Row {
    const char* html;
    bool hidden;
  };
  const Row rows[] = {
      {"<a href=#>View Score</a>", true},
      {"<button>LIHAT SKOR</button>", true},
      {"<div role=button>Lihat akurasi jawaban</div>", true},
      {"<a href=#>view accuracy</a>", true},
      {"<button>Lihat skornya</button>", false},
      {"<a href=#>Kirim jawaban lain</a>", false},
  };
  for (const Row& row : rows) {
    js(QStringLiteral("var w=document.createElement('div');w.className='row';w.innerHTML='%1';"
                      "document.body.appendChild(w);")
           .arg(QLatin1String(row.html)));
    test::spinFor(50);  // the observer runs after the change
    EXPECT_EQ(
        jsText("getComputedStyle(document.querySelector('.row:last-child').firstChild).display") ==
            "none",
        row.hidden)
        << row.html;
  }
}

TEST_F(PageScriptTest, RunningTwiceAddsNothing) {
  QSignalSpy finished(page_, &QWebEnginePage::loadFinished);
  page_->load(server_->url("/exam/dua/viewform"));
  ASSERT_TRUE(finished.wait(15000));
  js("window.__adds = 0; window.__observers = 0;"
     "var add = Document.prototype.addEventListener;"
     "Document.prototype.addEventListener = function(){ window.__adds++; return add.apply(this, "
     "arguments); };"
     "var MO = window.MutationObserver;"
     "window.MutationObserver = function(cb){ window.__observers++; return new MO(cb); };");
  inject();
  // four blocking + submit, input, click, visibilitychange
  EXPECT_EQ(js("window.__adds").toInt(), 8);
  EXPECT_EQ(js("window.__observers").toInt(), 1);
  inject();
  EXPECT_EQ(js("window.__adds").toInt(), 8);
  EXPECT_EQ(js("window.__observers").toInt(), 1);
  EXPECT_EQ(js("document.querySelectorAll('#talvexor-exam-style').length").toInt(), 1);
}

}  // namespace
}  // namespace orv
