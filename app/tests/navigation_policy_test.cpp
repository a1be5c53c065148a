#include "app/core/services/navigation_policy.h"

#include <gtest/gtest.h>

#include "app/core/app_config.h"

namespace orv {
namespace {

using R = NavigationRule;

struct Case {
  const char* name;
  const char* url;
  QStringList session;
  bool allowed;
  NavigationRule rule;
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
  const NavigationDecision d = isDomainAllowed(url, c.session, lists());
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
        Case{"data", "data:text/html,<b>x</b>", kNone, true, R::OpenScheme},
        Case{"blob", "blob:https://www.bing.com/1234", kNone, true, R::OpenScheme},
        Case{"javascript", "javascript:alert(1)", kNone, true, R::OpenScheme},
        Case{"scheme_capitals", "DATA:text/plain,x", kNone, true, R::OpenScheme},
        Case{"local_file", "file:///home/x/soal.html", kNone, true, R::NoHost},
        // Google's redirect service: a search host under an allowed domain.
        Case{"redirect_service", "https://www.google.com/url?q=https://brainly.co.id/x&sa=D", kNone,
             false, R::SearchPage},
        Case{"search_id_bare", "https://google.co.id/search?q=jawaban+soal", kNone, false,
             R::SearchPage},
        Case{"same_host_other_path", "https://google.co.id/maps/place", kNone, true, R::AllowList},
        Case{"q_on_search_host", "https://www.bing.com/?q=x", kNone, false, R::SearchPage},
        Case{"bing_home", "https://www.bing.com/", kNone, false, R::NotListed},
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
        Case{"session_contained", "https://exam.example.org.evil.test/", kExam, true,
             R::SessionList},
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
}

}  // namespace
}  // namespace orv
