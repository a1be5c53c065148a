# Host lists of the allow-lists and direct-URL families: real host names as build settings.
# Each ORV_HOSTS_<NAME> cache list becomes orv::build::kHosts<Name> in orv/build_settings.h.

# Exam page navigation. Block list: help and policy pages a student could wander off
# through, video, translation, AI chat and homework-answer sites. The first seven are also
# the links the page script dims (app/assets/web/page_script.js).
set(ORV_HOSTS_NAV_BLOCK
    support.google.com policies.google.com about.google workspace.google.com
    support.microsoft.com privacy.microsoft.com go.microsoft.com
    www.youtube.com m.youtube.com youtube.com translate.google.com
    chatgpt.com openai.com perplexity.ai brainly.co.id roboguru.ruangguru.com
    CACHE STRING "Hosts the exam page may never open (host or sub-host)")
# Also refused: AI assistants, translation, image and lens search and scholarly search that
# sit under the Google and Microsoft domains the allow list admits (and their own proxy
# domains), so the sign-in pages one click away lead to none of them. Translation, image and
# scholarly hosts are listed for every Google country domain the allow list admits. A list
# of its own, so that build trees configured before it existed pick it up.
set(ORV_HOSTS_NAV_BLOCK_ASSIST
    gemini.google.com bard.google.com aistudio.google.com makersuite.google.com
    notebooklm.google.com assistant.google.com
    copilot.microsoft.com copilot.cloud.microsoft edgeservices.bing.com sydney.bing.com
    translate.google.co.id translate.goog translate.googleapis.com
    translate.googleusercontent.com translator.microsoft.com
    lens.google.com lens.google images.google.com images.google.co.id
    scholar.google.com scholar.google.co.id
    CACHE STRING "AI, translation, image and scholarly search hosts under allowed domains (host or sub-host)")
# Also refused: the Google and Microsoft services under the allowed domains where a student
# can read or write text other than the exam: mail, chat, meetings, notes, sites, script web
# apps, notebooks, labs, the cloud console, Teams, Outlook, the Office editors, Bing and the
# translator pages. A list of its own for the same reason as the one above.
set(ORV_HOSTS_NAV_BLOCK_SERVICES
    mail.google.com inbox.google.com chat.google.com meet.google.com hangouts.google.com
    keep.google.com sites.google.com script.google.com script.googleusercontent.com
    colab.research.google.com colab.google labs.google.com labs.google
    console.cloud.google.com shell.cloud.google.com
    teams.microsoft.com teams.live.com teams.cloud.microsoft
    outlook.live.com outlook.office.com outlook.office365.com outlook.microsoft.com
    word-edit.officeapps.live.com excel.officeapps.live.com powerpoint.officeapps.live.com
    bing.com microsofttranslator.com
    CACHE STRING "Text services under allowed domains (host or sub-host)")
# Host+path rows: the host or a sub-host, and a path starting with these segments ("*" is
# any one segment: Google's /a/DOMAIN/ and /u/N/ account prefixes). The Docs editors and
# Drive browsing; /forms and Drive's file pages, picker and uploads stay allowed.
set(ORV_HOSTS_NAV_BLOCK_PATHS
    docs.google.com/document docs.google.com/spreadsheets docs.google.com/presentation
    docs.google.com/drawings
    docs.google.com/a/*/document docs.google.com/a/*/spreadsheets
    docs.google.com/a/*/presentation docs.google.com/a/*/drawings
    docs.google.com/u/*/document docs.google.com/u/*/spreadsheets
    docs.google.com/u/*/presentation docs.google.com/u/*/drawings
    drive.google.com/drive drive.google.com/a/*/drive drive.google.com/u/*/drive
    office.com/chat office.com/copilot microsoft.com/translator microsoft.com/*/translator
    CACHE STRING "Host+path prefixes refused under allowed domains")
# Host shapes: hosts made per user whose label a suffix row cannot name without also naming
# every user-content host. One "*" in the first label stands for one or more letters, digits
# and hyphens; the host or a sub-host of it is refused. Apps Script web apps show their
# output from n-<id>-<n>lu-script.googleusercontent.com.
set(ORV_HOSTS_NAV_BLOCK_PATTERNS n-*-script.googleusercontent.com
    CACHE STRING "Host shapes refused under allowed domains (host or sub-host)")
# Google Forms: on these hosts (and sub-hosts) a page under /forms opens only when it is a
# respondent's page of one form (view, response, closed, already answered, restricted); the
# editor, one's own forms and new forms are refused.
set(ORV_HOSTS_FORMS_RESPONDENT_ONLY docs.google.com
    CACHE STRING "Hosts whose Forms pages open only as a respondent's")
# Search engines: these hosts exactly, and any host containing one of the domains.
set(ORV_HOSTS_SEARCH_EXACT
    google.com www.google.com google.co.id www.google.co.id bing.com www.bing.com
    CACHE STRING "Search hosts matched exactly")
set(ORV_HOSTS_SEARCH_CONTAINED yahoo.com duckduckgo.com yandex.com
    CACHE STRING "Search domains matched anywhere inside a host")
# Sign-in and content hosts of online forms and quizzes (host or sub-host). The school's
# own domain (ORV_SCHOOL_DOMAIN) is added to these at run time.
set(ORV_HOSTS_NAV_ALLOW
    docs.google.com forms.gle drive.google.com accounts.google.com myaccount.google.com
    accounts.youtube.com ogs.google.com clients1.google.com clients2.google.com
    apis.google.com play.google.com google.com google.co.id gstatic.com
    googleusercontent.com googleapis.com ggpht.com
    forms.office.com office.com office365.com microsoftonline.com microsoft.com
    msauth.net msftauth.net office.net live.com sharepoint.com onedrive.live.com
    onenote.com azureedge.net msecnd.net
    cloudflare.com cdnjs.cloudflare.com quizizz.com cf.quizizz.com wayground.com
    CACHE STRING "Hosts the exam page may open besides the session's own (host or sub-host)")

# Exam inputs: hosts whose links count as exam links even without a scheme ("forms.gle/x").
# The exam server's host and the school's domain are added at run time.
set(ORV_HOSTS_INPUT_LINK
    forms.gle docs.google.com forms.office.com forms.microsoft.com
    bit.ly s.id tinyurl.com quizizz.com
    CACHE STRING "Link hosts recognised in exam inputs typed without https://")
# Exam URLs the exam server does not know: the platform is recognised by a host containing
# one of the *_MATCH entries, and the session may then also open the *_EXTRA hosts.
set(ORV_HOSTS_DIRECT_GOOGLE_MATCH forms.gle docs.google.com google.com
    CACHE STRING "Hosts that mark a Google Forms exam URL")
set(ORV_HOSTS_DIRECT_GOOGLE_EXTRA
    docs.google.com forms.gle accounts.google.com google.com gstatic.com
    googleusercontent.com googleapis.com drive.google.com
    CACHE STRING "Hosts a Google Forms exam needs besides its own")
set(ORV_HOSTS_DIRECT_MICROSOFT_MATCH forms.office.com microsoft.com office.com
    CACHE STRING "Hosts that mark a Microsoft Forms exam URL")
set(ORV_HOSTS_DIRECT_MICROSOFT_EXTRA
    forms.office.com forms.microsoft.com microsoft.com office.com office365.com
    microsoftonline.com live.com sharepoint.com onedrive.live.com msauth.net msftauth.net
    CACHE STRING "Hosts a Microsoft Forms exam needs besides its own")
set(ORV_HOSTS_DIRECT_QUIZIZZ_MATCH quizizz.com
    CACHE STRING "Hosts that mark a Quizizz exam URL")
set(ORV_HOSTS_DIRECT_QUIZIZZ_EXTRA quizizz.com cf.quizizz.com
    CACHE STRING "Hosts a Quizizz exam needs besides its own")

# Entry screen: an input containing one of these counts as an exam URL when choosing the busy
# text ("Membuka lembar ujian..."). The first one is the Google Forms short-link host shown
# as the URL field's hint.
set(ORV_HOSTS_ENTRY_DIRECT_URL forms.gle/ docs.google.com/ forms.office.com/ wayground.com quizizz.com
    CACHE STRING "Markers of exam URLs typed without a scheme, for the entry screen's busy text")

# The Google login screen before an exam: sign-in hosts of Google, the education ministry's
# learning accounts, Microsoft and Cloudflare (host or sub-host). The school's own domain is
# added at run time.
set(ORV_HOSTS_GOOGLE_LOGIN
    accounts.google.com myaccount.google.com accounts.youtube.com ogs.google.com gstatic.com
    googleusercontent.com googleapis.com ggpht.com clients1.google.com clients2.google.com
    belajar.id kemdikbud.go.id
    microsoftonline.com microsoft.com msauth.net msftauth.net live.com cloudflare.com
    CACHE STRING "Hosts the Google login screen may open (host or sub-host)")
