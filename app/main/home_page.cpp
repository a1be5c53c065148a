#include "app/main/home_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/main/app_root.h"
#include "app/main/orv_exam_browser_app.h"
#include "app/views/ui/card.h"
#include "app/views/ui/icons.h"
#include "app/views/ui/theme.h"

namespace orv {

QWidget* makeHomePage(AppRoot& root, const std::optional<QString>&) {
  return new PlaceholderHome(root.config().versionName);
}

PlaceholderHome::PlaceholderHome(const QString& versionName, QWidget* parent) : QWidget(parent) {
  using namespace ui;
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, color(colors::kBackground));
  setPalette(pal);

  auto* outer = new QVBoxLayout(this);
  outer->addStretch(1);
  auto* card = new Card(this);
  card->setFixedWidth(420);
  auto* mark = new IconLabel(Icon::Shield, 56, color(colors::kPrimary), card);
  auto* title = new QLabel(QString::fromLatin1(OrvExamBrowserApp::kTitle), card);
  title->setFont(textFont(TextRole::Display));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(color(colors::kNavy).name()));
  auto* version = new QLabel(QStringLiteral("v%1").arg(versionName), card);
  version->setFont(textFont(TextRole::Overline));
  version->setStyleSheet(QStringLiteral("color: %1;").arg(color(colors::kBlueGrey).name()));
  card->body()->setSpacing(10);
  card->body()->addWidget(mark, 0, Qt::AlignHCenter);
  card->body()->addWidget(title, 0, Qt::AlignHCenter);
  card->body()->addWidget(version, 0, Qt::AlignHCenter);
  outer->addWidget(card, 0, Qt::AlignHCenter);
  outer->addStretch(1);
}

}  // namespace orv
