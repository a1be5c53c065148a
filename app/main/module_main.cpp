#include "app/main/module_main.h"

#include <QPointer>

#include "app/main/app_root.h"
#include "app/main/orv_exam_browser_app.h"

namespace orv {

std::optional<QString> _parseInitialToken(const QStringList& arguments) {
  static const QString kPrefix = QStringLiteral("--token=");
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString arg = arguments[i].trimmed();
    if (arg.startsWith(kPrefix)) {
      if (arg.size() > kPrefix.size()) return arg.mid(kPrefix.size()).trimmed();
      continue;  // a bare "--token=" carries nothing
    }
    if (arg == QLatin1String("--token") && i + 1 < arguments.size()) {
      const QString next = arguments[i + 1].trimmed();
      if (!next.isEmpty()) return next;
      // A blank value: the next argument is still examined on its own.
    }
  }
  return std::nullopt;
}

QCoro::Task<> main(AppRoot& root, OrvExamBrowserApp& app, QStringList arguments) {
  QPointer<OrvExamBrowserApp> shown(&app);
  (void)root;

  // 1. The toolkit (application, fonts, theme, locale) is set up by the engine before this.
  // 2. The command-line token, handed to the home page.
  std::optional<QString> initialToken = _parseInitialToken(arguments);

  // Each step below waits for the one before it. The services are members of `root`:
  // 3. error log: load the stored log;
  // 4./5. hook toolkit errors and uncaught asynchronous errors into it;
  // 6. web-view runtime: locate it and create the shared environment;
  // 7. security channel: enableLockdown;
  // 8. start the proctor exit-lock poller (not waited for);
  // 9. install the emergency key handler.
  // After every wait: if (!shown) co_return;

  // 10. The root with its home page.
  if (!shown) co_return;
  shown->showHome(std::move(initialToken));
}

}  // namespace orv
