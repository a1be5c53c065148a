#include "app/core/services/navigation_policy.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>

#include "app/core/app_config.h"
#include "tests/support/qt_print.h"

namespace orv {
namespace {

using R = NavigationRule;
using T = NavigationTarget;

struct Case {
  const char* name;
  const char* url;
  QStringList session;
  bool allowed;
  NavigationRule rule;
  NavigationTarget target = NavigationTarget::MainFrame;
  NavigationScreen screen = NavigationScreen::Exam;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name << " " << c.url; }

class NavigationPolicyTest : public ::testing::TestWithParam<Case> {
 protected:
  static NavigationLists lists() {
    return NavigationLists::fromConfig(AppConfig::fromBuildSettings());
  }
};

TEST_P(NavigationPolicyTest, Decides) {
  const Case& c = GetParam();
  const QUrl url = *c.url ? QUrl(QString::fromUtf8(c.url)) : QUrl();
  const NavigationDecision d = decideNavigation(url, c.screen, c.target, c.session, lists());
  EXPECT_EQ(d.allowed, c.allowed) << "decided by " << navigationRuleName(d.rule).toStdString()
                                  << " (" << d.entry.toStdString() << ")";
  EXPECT_EQ(d.rule, c.rule) << navigationRuleName(d.rule).toStdString();
}

const QStringList kNone;
const QStringList kExam{QStringLiteral("exam.example.org")};

INSTANTIATE_TEST_SUITE_P(
    Table, NavigationPolicyTest,
    ::testing::Values(
        Case{"no_url", "", kNone, false, R::NoUrl},
        Case{"about", "about:blank", kNone, true, R::OpenScheme},
        Case{"about_srcdoc_frame", "about:srcdoc", kNone, true, R::OpenScheme, T::SubFrame},
        Case{"data", "data:text/html,<b>x</b>", kNone, true, R::OpenScheme},
        Case{"data_frame", "data:text/html,<b>x</b>", kNone, true, R::OpenScheme, T::SubFrame},
        Case{"blob", "blob:https://www.bing.com/1234", kNone, true, R::OpenScheme},
        Case{"javascript", "javascript:alert(1)", kNone, true, R::OpenScheme},
        Case{"scheme_capitals", "DATA:text/plain,x", kNone, true, R::OpenScheme}),
    [](const auto& info) { return std::string(info.param.name); });

// Only web pages leave the page: every other scheme would reach the desktop or the engine's
// own pages, in the page itself, a frame or a new window.
INSTANTIATE_TEST_SUITE_P(
    Schemes, NavigationPolicyTest,
    ::testing::Values(
        Case{"mailto", "mailto:guru@example.org", kNone, false, R::RefusedScheme},
        Case{"mailto_frame", "mailto:guru@example.org", kNone, false, R::RefusedScheme,
             T::SubFrame},
        Case{"ms_settings", "ms-settings:network", kNone, false, R::RefusedScheme},
        Case{"edge", "microsoft-edge:https://chatgpt.com/", kNone, false, R::RefusedScheme},
        Case{"local_file", "file:///home/x/soal.html", kNone, false, R::RefusedScheme},
        Case{"view_source", "view-source:https://docs.google.com/forms/d/x", kNone, false,
             R::RefusedScheme},
        Case{"qrc", "qrc:/web/page_script.js", kNone, false, R::RefusedScheme},
        Case{"engine_page", "chrome://settings", kNone, false, R::RefusedScheme},
        Case{"about_engine_page", "about:version", kNone, false, R::RefusedScheme},
        Case{"unknown_scheme", "zoommtg://zoom.us/join", kNone, false, R::RefusedScheme},
        Case{"websocket_page", "wss://docs.google.com/x", kNone, false, R::RefusedScheme},
        // A new window is loaded by the screen itself, past the engine's own checks.
        Case{"window_data", "data:text/html,<h1>x</h1>", kNone, false, R::RefusedScheme,
             T::NewWindow},
        Case{"window_blank", "about:blank", kNone, false, R::RefusedScheme, T::NewWindow},
        Case{"window_qrc", "qrc:/x", kNone, false, R::RefusedScheme, T::NewWindow},
        Case{"window_web", "https://docs.google.com/forms/d/e/x/viewform", kNone, true,
             R::AllowList, T::NewWindow},
        Case{"no_host", "https:///soal", kNone, false, R::NotListed}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Hosts, NavigationPolicyTest,
    ::testing::Values(
        // Google's redirect service: a search host under an allowed domain.
        Case{"redirect_service", "https://www.google.com/url?q=https://brainly.co.id/x&sa=D", kNone,
             false, R::SearchPage},
        Case{"search_id_bare", "https://google.co.id/search?q=jawaban+soal", kNone, false,
             R::SearchPage},
        Case{"same_host_other_path", "https://google.co.id/maps/place", kNone, true, R::AllowList},
        Case{"q_on_search_host", "https://google.com/?q=x", kNone, false, R::SearchPage},
        Case{"bing_home", "https://www.bing.com/", kNone, false, R::BlockList},
        Case{"search_contained", "https://id.search.yahoo.com/?p=x", kExam, false, R::NotListed},
        Case{"search_contained_q", "https://html.duckduckgo.com/html?q=x", kNone, false,
             R::SearchPage},
        Case{"q_on_docs", "https://docs.google.com/forms/d/e/abc/viewform?q=1", kNone, true,
             R::AllowList},
        // The block list comes first, even for a host the allow list names.
        Case{"youtube_account_host", "https://accounts.youtube.com/accounts/SetSID", kNone, false,
             R::BlockList},
        Case{"youtube_sub_host", "https://music.youtube.com/", kNone, false, R::BlockList},
        Case{"translate_in_session",
             "https://translate.google.com/?sl=en",
             {"translate.google.com"},
             false,
             R::BlockList},
        Case{"chatgpt_in_session", "https://chatgpt.com/c/1", {"chatgpt.com"}, false, R::BlockList},
        Case{"brainly_in_session",
             "https://brainly.co.id/tugas/1",
             {"brainly.co.id"},
             false,
             R::BlockList},
        Case{"help_centre", "https://support.google.com/docs/answer/1", kNone, false, R::BlockList},
        Case{"forms_help", "https://go.microsoft.com/fwlink/?linkid=1", kNone, false, R::BlockList},
        // A host that only ends in an entry's text is no sub-host of it.
        Case{"not_a_sub_host", "https://notyoutube.com/", kNone, false, R::NotListed},
        Case{"host_capitals", "https://DOCS.Google.COM/forms/d/x/viewform", kNone, true,
             R::AllowList},
        Case{"school_domain", "https://ujian.orvanel.sch.id/exam/1", kNone, true, R::AllowList},
        Case{"microsoft_forms", "https://forms.office.com/r/abc", kNone, true, R::AllowList},
        Case{"quizizz_join", "https://quizizz.com/join?gc=123", kNone, true, R::AllowList},
        Case{"session_trimmed_lowered",
             "https://exam.example.org/page",
             {"  Exam.EXAMPLE.org \t"},
             true,
             R::SessionList},
        Case{"session_sub_host", "https://cdn.exam.example.org/a.js", kExam, true, R::SessionList},
        // A session entry is a host name: its sub-hosts pass, a host that merely contains it
        // does not, and an IP address allows only itself.
        Case{"session_contained", "https://exam.example.org.evil.test/", kExam, false,
             R::NotListed},
        Case{"session_localhost_prefix",
             "http://localhost.chatgpt-proxy.example/",
             {"localhost"},
             false,
             R::NotListed},
        Case{"session_parent_text",
             "https://notgoogle.com.example/",
             {"google.com"},
             false,
             R::NotListed},
        Case{"session_ip", "http://127.0.0.1:8080/soal", {"127.0.0.1"}, true, R::SessionList},
        Case{"session_ip_as_parent", "http://x.127.0.0.1/", {"127.0.0.1"}, false, R::NotListed},
        Case{"session_ipv6", "http://[::1]:8080/", {"[::1]"}, true, R::SessionList},
        Case{"session_blank_skipped", "https://other.test/", {"   ", ""}, false, R::NotListed},
        Case{"session_later_entry", "https://b.test/", {"a.test", "b.test"}, true, R::SessionList},
        Case{"unlisted", "https://wikipedia.org/wiki/Soal", kExam, false, R::NotListed}),
    [](const auto& info) { return std::string(info.param.name); });

// Assistants, translation, image and scholarly search under the allowed Google and Microsoft
// domains, and the sign-in, forms, drive and content hosts beside them that exams need.
INSTANTIATE_TEST_SUITE_P(
    UnderAllowedParents, NavigationPolicyTest,
    ::testing::Values(
        Case{"gemini", "https://gemini.google.com/app", kNone, false, R::BlockList},
        Case{"bard", "https://bard.google.com/chat", kNone, false, R::BlockList},
        Case{"ai_studio", "https://aistudio.google.com/prompts/new_chat", kNone, false,
             R::BlockList},
        Case{"notebooklm", "https://notebooklm.google.com/", kNone, false, R::BlockList},
        Case{"copilot", "https://copilot.microsoft.com/chats/1", kNone, false, R::BlockList},
        Case{"bing_chat_in_session",
             "https://edgeservices.bing.com/edgesvc/chat",
             {"bing.com"},
             false,
             R::BlockList},
        Case{"translate_id", "https://translate.google.co.id/?sl=en&tl=id&text=soal", kNone, false,
             R::BlockList},
        Case{"translate_proxy_in_session",
             "https://ujian-sekolah-id.translate.goog/soal?_x_tr_sl=id",
             {"translate.goog"},
             false,
             R::BlockList},
        Case{"translate_api_sub_host", "https://translate.googleapis.com/translate_a/t", kNone,
             false, R::BlockList},
        Case{"lens", "https://lens.google.com/uploadbyurl?url=x", kNone, false, R::BlockList},
        Case{"images_id", "https://images.google.co.id/", kNone, false, R::BlockList},
        Case{"scholar", "https://scholar.google.com/scholar?q=fotosintesis", kNone, false,
             R::BlockList},
        Case{"scholar_id", "https://scholar.google.co.id/", kNone, false, R::BlockList},
        Case{"sign_in", "https://accounts.google.com/v3/signin/identifier", kNone, true,
             R::AllowList},
        Case{"form", "https://docs.google.com/forms/d/e/abc/formResponse", kNone, true,
             R::AllowList},
        Case{"drive", "https://drive.google.com/file/d/1/view", kNone, true, R::AllowList},
        Case{"static", "https://www.gstatic.com/images/branding/x.png", kNone, true, R::AllowList},
        Case{"user_content", "https://lh3.googleusercontent.com/a/x", kNone, true, R::AllowList},
        Case{"fonts_api", "https://fonts.googleapis.com/css2?family=Roboto", kNone, true,
             R::AllowList},
        Case{"microsoft_sign_in", "https://login.microsoftonline.com/common/oauth2", kNone, true,
             R::AllowList}),
    [](const auto& info) { return std::string(info.param.name); });

// The Google login screen: the exam page's block lists and scheme rule first, then the
// sign-in hosts only, and never a search.
INSTANTIATE_TEST_SUITE_P(
    LoginScreen, NavigationPolicyTest,
    ::testing::Values(Case{"sign_in", "https://accounts.google.com/ServiceLogin", kNone, true,
                           R::AllowList, T::MainFrame, NavigationScreen::Login},
                      Case{"static", "https://ssl.gstatic.com/x.js", kNone, true, R::AllowList,
                           T::SubFrame, NavigationScreen::Login},
                      Case{"school", "https://cbt.orvanel.sch.id/", kNone, true, R::AllowList,
                           T::MainFrame, NavigationScreen::Login},
                      Case{"search_path", "https://accounts.google.com/search?x=1", kNone, false,
                           R::SearchPage, T::MainFrame, NavigationScreen::Login},
                      Case{"q_anywhere", "https://myaccount.google.com/?q=kunci", kNone, false,
                           R::SearchPage, T::MainFrame, NavigationScreen::Login},
                      Case{"lookalike", "https://evilaccounts.google.com.example/", kNone, false,
                           R::NotListed, T::MainFrame, NavigationScreen::Login},
                      Case{"text_suffix", "https://notgoogleapis.com/", kNone, false, R::NotListed,
                           T::MainFrame, NavigationScreen::Login},
                      Case{"google_home", "https://www.google.com/", kNone, false, R::NotListed,
                           T::MainFrame, NavigationScreen::Login},
                      // Under microsoft.com and live.com, which the sign-in hosts admit.
                      Case{"copilot", "https://copilot.microsoft.com/", kNone, false, R::BlockList,
                           T::MainFrame, NavigationScreen::Login},
                      Case{"outlook", "https://outlook.live.com/mail/0/", kNone, false,
                           R::BlockList, T::MainFrame, NavigationScreen::Login},
                      Case{"teams", "https://teams.microsoft.com/v2/", kNone, false, R::BlockList,
                           T::MainFrame, NavigationScreen::Login},
                      Case{"file", "file:///etc/passwd", kNone, false, R::RefusedScheme,
                           T::MainFrame, NavigationScreen::Login},
                      Case{"view_source", "view-source:https://accounts.google.com/", kNone, false,
                           R::RefusedScheme, T::MainFrame, NavigationScreen::Login},
                      Case{"blank", "about:blank", kNone, true, R::OpenScheme, T::MainFrame,
                           NavigationScreen::Login},
                      Case{"session_ignored", "https://exam.example.org/", kExam, false,
                           R::NotListed, T::MainFrame, NavigationScreen::Login}),
    [](const auto& info) { return std::string(info.param.name); });

// Services under the allowed Google and Microsoft domains where a student can read or write
// other text than the exam, and what Forms, sign-in and content need beside them. Each row is
// checked on both screens and as a sub-resource request.
struct ServiceCase {
  const char* name;
  const char* url;
  const char* blockedBy;  // the deciding entry; nullptr: stays allowed on the exam page
};
void PrintTo(const ServiceCase& c, std::ostream* os) { *os << c.name << " " << c.url; }

class TextServicesTest : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(TextServicesTest, BlockedEverywhereOrAllowedOnTheExamPage) {
  const ServiceCase& c = GetParam();
  const auto lists = NavigationLists::fromConfig(AppConfig::fromBuildSettings());
  const QUrl url(QString::fromUtf8(c.url));
  const NavigationDecision exam = isDomainAllowed(url, {}, lists);
  const NavigationDecision request = decideRequest(url, SubresourcePolicy::BlockList, {}, lists);
  const NavigationDecision strict = decideRequest(url, SubresourcePolicy::AllowList, {}, lists);
  if (!c.blockedBy) {
    EXPECT_TRUE(exam.allowed) << navigationDecisionText(exam).toStdString();
    EXPECT_TRUE(request.allowed) << navigationDecisionText(request).toStdString();
    EXPECT_TRUE(strict.allowed) << navigationDecisionText(strict).toStdString();
    return;
  }
  const NavigationDecision login =
      decideNavigation(url, NavigationScreen::Login, T::MainFrame, {}, lists);
  for (const NavigationDecision& d : {exam, request, strict, login}) {
    EXPECT_FALSE(d.allowed);
    EXPECT_EQ(navigationDecisionText(d).toStdString(), std::string("block list: ") + c.blockedBy);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextServicesTest,
    ::testing::Values(
        ServiceCase{"gmail", "https://mail.google.com/mail/u/0/#inbox", "mail.google.com"},
        ServiceCase{"chat", "https://chat.google.com/room/x", "chat.google.com"},
        ServiceCase{"meet", "https://meet.google.com/abc-defg-hij", "meet.google.com"},
        ServiceCase{"keep", "https://keep.google.com/", "keep.google.com"},
        ServiceCase{"docs_editor", "https://docs.google.com/document/d/1/edit",
                    "docs.google.com/document"},
        ServiceCase{"sheets_in_domain", "https://docs.google.com/a/sekolah.sch.id/spreadsheets/d/1",
                    "docs.google.com/a/*/spreadsheets"},
        ServiceCase{"slides_account", "https://docs.google.com/u/1/presentation/d/1/edit",
                    "docs.google.com/u/*/presentation"},
        ServiceCase{"drawings", "https://docs.google.com/drawings/d/1/edit",
                    "docs.google.com/drawings"},
        ServiceCase{"editor_capitals", "https://DOCS.google.com//Document/d/1",
                    "docs.google.com/document"},
        ServiceCase{"drive_browsing", "https://drive.google.com/drive/my-drive",
                    "drive.google.com/drive"},
        ServiceCase{"sites", "https://sites.google.com/view/catatan", "sites.google.com"},
        ServiceCase{"script_web_app", "https://script.google.com/macros/s/AKfy/exec",
                    "script.google.com"},
        ServiceCase{"script_content",
                    "https://script.googleusercontent.com/macros/echo?user_content_key=x",
                    "script.googleusercontent.com"},
        // A web app's own output, on a host made for that app under the user-content domain.
        ServiceCase{"script_output",
                    "https://n-4phqdc5ewpynrmamohcqijxszfqg4bi3s4ibvyi-0lu-script."
                    "googleusercontent.com/userCodeAppPanel",
                    "n-*-script.googleusercontent.com"},
        ServiceCase{"script_output_capitals",
                    "https://N-ABC123-2LU-Script.googleusercontent.com/userCodeAppPanel",
                    "n-*-script.googleusercontent.com"},
        ServiceCase{"script_output_sub_host", "https://x.n-abc-1lu-script.googleusercontent.com/",
                    "n-*-script.googleusercontent.com"},
        ServiceCase{"colab", "https://colab.research.google.com/drive/1",
                    "colab.research.google.com"},
        ServiceCase{"labs", "https://labs.google.com/search", "labs.google.com"},
        ServiceCase{"vertex", "https://console.cloud.google.com/vertex-ai/studio",
                    "console.cloud.google.com"},
        ServiceCase{"teams", "https://teams.microsoft.com/_#/conversations", "teams.microsoft.com"},
        ServiceCase{"outlook_live", "https://outlook.live.com/mail/0/", "outlook.live.com"},
        ServiceCase{"outlook_office", "https://outlook.office.com/mail/", "outlook.office.com"},
        ServiceCase{"outlook_365", "https://outlook.office365.com/owa/", "outlook.office365.com"},
        ServiceCase{"office_chat", "https://www.office.com/chat?auth=2", "office.com/chat"},
        ServiceCase{"word_online", "https://word-edit.officeapps.live.com/we/wordeditorframe.aspx",
                    "word-edit.officeapps.live.com"},
        ServiceCase{"bing", "https://www.bing.com/translator", "bing.com"},
        ServiceCase{"translator_page", "https://www.microsoft.com/id-id/translator/",
                    "microsoft.com/*/translator"},
        // What must stay open: sign-in, Forms with the Drive picker and its upload, static
        // content and fonts.
        ServiceCase{"google_sign_in", "https://accounts.google.com/v3/signin/identifier", nullptr},
        ServiceCase{"form", "https://docs.google.com/forms/d/e/1FAIpQ/viewform", nullptr},
        ServiceCase{"form_account", "https://docs.google.com/forms/u/0/d/e/1FAIpQ/formResponse",
                    nullptr},
        ServiceCase{"picker", "https://docs.google.com/picker?protocol=gadgets&origin=x", nullptr},
        ServiceCase{"forms_upload", "https://docs.google.com/upload/forms/resumable?upload_id=1",
                    nullptr},
        ServiceCase{"drive_api_upload", "https://www.googleapis.com/upload/drive/v3/files",
                    nullptr},
        ServiceCase{"drive_file", "https://drive.google.com/file/d/1/view", nullptr},
        ServiceCase{"drive_sdk", "https://drive.google.com/drivesdk/x", nullptr},
        ServiceCase{"static", "https://www.gstatic.com/_/freebird/_/js/x", nullptr},
        ServiceCase{"fonts_css", "https://fonts.googleapis.com/css2?family=Roboto", nullptr},
        ServiceCase{"fonts", "https://fonts.gstatic.com/s/roboto/v30/x.woff2", nullptr},
        ServiceCase{"user_content", "https://lh3.googleusercontent.com/a/x", nullptr},
        // Other user content keeps opening: the shape needs "n-", its own id and "-script".
        ServiceCase{"drive_download", "https://doc-0s-4c-docs.googleusercontent.com/docs/x",
                    nullptr},
        ServiceCase{"shape_without_id", "https://n--script.googleusercontent.com/", nullptr},
        ServiceCase{"shape_other_label", "https://n-abc-0lu-sites.googleusercontent.com/", nullptr},
        ServiceCase{"shape_not_first", "https://an-abc-0lu-script.googleusercontent.com/", nullptr},
        ServiceCase{"microsoft_sign_in", "https://login.microsoftonline.com/common/oauth2",
                    nullptr},
        ServiceCase{"live_sign_in", "https://login.live.com/oauth20_authorize.srf", nullptr},
        ServiceCase{"microsoft_form", "https://forms.office.com/r/abc", nullptr},
        ServiceCase{"office_home", "https://www.office.com/", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Google Forms on the exam page: a respondent's pages of one form open, in the page, a frame
// or a new window; the editor side, from which a student reaches every form of theirs and
// their Drive, does not. The form's own requests are not held to these paths.
struct FormsCase {
  const char* name;
  const char* path;  // on docs.google.com
  bool respondent;
};
void PrintTo(const FormsCase& c, std::ostream* os) { *os << c.name << " " << c.path; }

class FormsPagesTest : public ::testing::TestWithParam<FormsCase> {};

TEST_P(FormsPagesTest, OnlyTheRespondentsPagesOpen) {
  const FormsCase& c = GetParam();
  const auto lists = NavigationLists::fromConfig(AppConfig::fromBuildSettings());
  const QUrl url(QStringLiteral("https://docs.google.com") + QString::fromUtf8(c.path));
  const QStringList session{QStringLiteral("docs.google.com")};
  for (const T target : {T::MainFrame, T::SubFrame, T::NewWindow}) {
    const NavigationDecision d =
        decideNavigation(url, NavigationScreen::Exam, target, session, lists);
    EXPECT_EQ(d.allowed, c.respondent) << navigationDecisionText(d).toStdString();
    if (!c.respondent) EXPECT_EQ(navigationDecisionText(d), "forms editor: docs.google.com/forms");
  }
  EXPECT_TRUE(decideRequest(url, SubresourcePolicy::BlockList, session, lists).allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormsPagesTest,
    ::testing::Values(
        FormsCase{"view", "/forms/d/e/1FAIpQLSd_x-Y/viewform?usp=sf_link", true},
        FormsCase{"view_by_id", "/forms/d/1AbC_dE-f/viewform", true},
        FormsCase{"response", "/forms/d/e/1FAIpQ/formResponse", true},
        FormsCase{"closed", "/forms/d/e/1FAIpQ/closedform", true},
        FormsCase{"already", "/forms/d/e/1FAIpQ/alreadyresponded", true},
        FormsCase{"restricted", "/forms/d/e/1FAIpQ/formrestricted", true},
        FormsCase{"account", "/forms/u/1/d/e/1FAIpQ/viewform", true},
        FormsCase{"school_domain", "/a/sekolah.sch.id/forms/d/e/1FAIpQ/viewform", true},
        FormsCase{"edit_own_answer", "/forms/d/e/1FAIpQ/viewform?edit2=2_ABaOnud", true},
        FormsCase{"not_forms", "/picker?protocol=gadgets", true},
        FormsCase{"editor", "/forms/d/1AbC/edit", false},
        FormsCase{"editor_responses", "/forms/d/1AbC/edit#responses", false},
        FormsCase{"editor_account", "/forms/u/0/d/1AbC/edit", false},
        FormsCase{"editor_capitals", "/Forms/D/1AbC/EDIT", false},
        FormsCase{"editor_encoded", "/%66orms/d/1AbC/edit", false},
        FormsCase{"editor_doubled_slash", "//forms//d/1AbC/edit", false},
        FormsCase{"my_forms", "/forms/u/1/", false}, FormsCase{"forms_home", "/forms/", false},
        FormsCase{"create", "/forms/create", false},
        FormsCase{"create_account", "/forms/u/0/create?usp=forms_home", false},
        FormsCase{"prefill_maker", "/forms/d/1AbC/prefill", false},
        FormsCase{"copy", "/forms/d/1AbC/copy", false},
        FormsCase{"summary", "/forms/d/e/1FAIpQ/viewanalytics", false},
        FormsCase{"no_page", "/forms/d/e/1FAIpQ", false},
        FormsCase{"school_domain_editor", "/a/sekolah.sch.id/forms/d/1AbC/edit", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Requests the pages make (fetch, WebSocket, images, ...): the block lists and the scheme
// rule in every build; in allow-list builds also what neither screen would open.
struct RequestCase {
  const char* name;
  const char* url;
  SubresourcePolicy policy;
  bool allowed;
  NavigationRule rule;
};
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name << " " << c.url; }

class RequestPolicyTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestPolicyTest, Decides) {
  const RequestCase& c = GetParam();
  const auto lists = NavigationLists::fromConfig(AppConfig::fromBuildSettings());
  const NavigationDecision d = decideRequest(QUrl(QString::fromUtf8(c.url)), c.policy,
                                             {"exam.example.org", "127.0.0.1"}, lists);
  EXPECT_EQ(d.allowed, c.allowed) << navigationDecisionText(d).toStdString();
  EXPECT_EQ(d.rule, c.rule) << navigationDecisionText(d).toStdString();
}

constexpr auto kBlock = SubresourcePolicy::BlockList;
constexpr auto kAllow = SubresourcePolicy::AllowList;

INSTANTIATE_TEST_SUITE_P(
    Table, RequestPolicyTest,
    ::testing::Values(
        RequestCase{"fetch_ai", "https://chatgpt.com/backend-api/conversation", kBlock, false,
                    R::BlockList},
        RequestCase{"websocket_ai", "wss://gemini.google.com/ws", kBlock, false, R::BlockList},
        RequestCase{"image_to_translate", "https://translate.google.com/x.png?q=jawaban", kBlock,
                    false, R::BlockList},
        RequestCase{"search_fetch", "https://www.google.com/search?q=jawaban", kBlock, false,
                    R::SearchPage},
        RequestCase{"docs_editor_frame", "https://docs.google.com/document/d/1/edit", kBlock, false,
                    R::BlockList},
        RequestCase{"file", "file:///etc/passwd", kBlock, false, R::RefusedScheme},
        RequestCase{"qrc", "qrc:/web/page_script.js", kBlock, false, R::RefusedScheme},
        RequestCase{"extension", "chrome-extension://abc/x.js", kBlock, false, R::RefusedScheme},
        RequestCase{"unlisted_cdn", "https://cdn.jsdelivr.net/npm/x.js", kBlock, true,
                    R::NotBlocked},
        RequestCase{"websocket_plain", "ws://127.0.0.1:9000/live", kBlock, true, R::NotBlocked},
        RequestCase{"data_image", "data:image/png;base64,AAAA", kBlock, true, R::OpenScheme},
        RequestCase{"strict_unlisted", "https://cdn.jsdelivr.net/npm/x.js", kAllow, false,
                    R::NotListed},
        RequestCase{"strict_session", "https://cdn.exam.example.org/app.js", kAllow, true,
                    R::SessionList},
        RequestCase{"strict_ip", "http://127.0.0.1:8787/api", kAllow, true, R::SessionList},
        RequestCase{"strict_allow_list", "https://www.gstatic.com/x.js", kAllow, true,
                    R::AllowList},
        // The login screen shares the profile: its own sign-in hosts pass too.
        RequestCase{"strict_login_host", "https://belajar.id/masuk", kAllow, true, R::AllowList},
        RequestCase{"strict_blocked", "https://chatgpt.com/", kAllow, false, R::BlockList}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever the lists are set to at build time, the hosts a Google, Microsoft or Quizizz
// exam session opens besides its own page are never on the block list.
TEST(NavigationPolicy, HostsThatFormExamsNeedAreNeverBlocked) {
  const AppConfig config = AppConfig::fromBuildSettings();
  const auto lists = NavigationLists::fromConfig(config);
  for (const QStringList* hosts :
       {&config.directGoogleExtra, &config.directMicrosoftExtra, &config.directQuizizzExtra}) {
    for (const QString& host : *hosts) {
      const auto d = isDomainAllowed(QUrl("https://" + host + "/"), *hosts, lists);
      EXPECT_TRUE(d.allowed) << host.toStdString() << " refused by "
                             << navigationRuleName(d.rule).toStdString() << " ("
                             << d.entry.toStdString() << ")";
    }
  }
}

TEST(NavigationPolicy, NamesTheDecidingEntry) {
  const auto lists = NavigationLists::fromConfig(AppConfig::fromBuildSettings());
  const auto d = isDomainAllowed(QUrl("https://m.youtube.com/watch?v=1"), {}, lists);
  EXPECT_EQ(d.entry, "m.youtube.com");
  const auto s = isDomainAllowed(QUrl("https://x.exam.test/"), {" Exam.Test "}, lists);
  EXPECT_EQ(s.entry, "exam.test");
  const auto p = isDomainAllowed(QUrl("https://docs.google.com/spreadsheets/d/1"), {}, lists);
  EXPECT_EQ(navigationDecisionText(p), "block list: docs.google.com/spreadsheets");
}

// What an admin sees: the same decisions through orvctl, on both screens and for requests,
// and a pasted URL of another site refused without the server.
TEST(Orvctl, ShowsTheDecisionAndTheDirectUrlRefusal) {
  struct Case {
    QStringList args;
    int exitCode;
    QString firstLine;
  };
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  const QString closedServer = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
  probe.close();
  const Case cases[] = {
      {{"allowed", "https://docs.google.com/document/d/1/edit"},
       1,
       "REFUSE (block list: docs.google.com/document)"},
      {{"allowed", "https://docs.google.com/forms/d/e/1/viewform", "--screen", "exam"},
       0,
       "ALLOW (allow list: docs.google.com)"},
      {{"allowed", "https://docs.google.com/forms/d/1/edit"},
       1,
       "REFUSE (forms editor: docs.google.com/forms)"},
      {{"allowed", "https://copilot.microsoft.com/", "--screen", "login"},
       1,
       "REFUSE (block list: copilot.microsoft.com)"},
      {{"allowed", "https://accounts.google.com/ServiceLogin", "--screen", "login"},
       0,
       "ALLOW (allow list: accounts.google.com)"},
      {{"allowed", "file:///etc/passwd", "--screen", "login"}, 1, "REFUSE (refused scheme: file:)"},
      {{"allowed", "ms-settings:network"}, 1, "REFUSE (refused scheme: ms-settings:)"},
      {{"allowed", "http://localhost.chatgpt-proxy.example/", "--domains", "localhost"},
       1,
       "REFUSE (not listed)"},
      {{"allowed", "https://cdn.exam.test/a.js", "--domains", "exam.test"},
       0,
       "ALLOW (session list: exam.test)"},
      {{"allowed", "wss://gemini.google.com/ws", "--request"},
       1,
       "REFUSE (block list: gemini.google.com)"},
      {{"allowed", "https://cdn.jsdelivr.net/x.js", "--request"}, 0, "ALLOW (not blocked)"},
      {{"allowed", "https://n-abc123-0lu-script.googleusercontent.com/x", "--request"},
       1,
       "REFUSE (block list: n-*-script.googleusercontent.com)"},
      {{"allowed", "https://x.test/", "--screen", "kiosk"}, 64, ""},
      {{"resolve", "http://claude.ai/new", "--server", closedServer}, 1, "{"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QProcess orvctl;
    orvctl.start(ORV_ORVCTL, c.args);
    ASSERT_TRUE(orvctl.waitForFinished(60000));
    EXPECT_EQ(orvctl.exitCode(), c.exitCode);
    const QString out = QString::fromUtf8(orvctl.readAllStandardOutput());
    EXPECT_EQ(out.split('\n').value(0), c.firstLine);
    if (c.args[0] == "resolve") {
      EXPECT_TRUE(out.contains("\"kind\": \"not_found\"")) << out.toStdString();
      EXPECT_TRUE(out.contains("URL ujian dari claude.ai tidak dikenal oleh server ujian."))
          << out.toStdString();
      EXPECT_TRUE(out.contains("Mintalah token ujian kepada pengawas.")) << out.toStdString();
    }
  }
}

}  // namespace
}  // namespace orv
