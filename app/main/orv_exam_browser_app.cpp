#include "app/main/orv_exam_browser_app.h"

#include <QVBoxLayout>

namespace orv {

OrvExamBrowserApp::OrvExamBrowserApp(AppRoot& root, HomePageFactory homePage, QWidget* parent)
    : QWidget(parent), root_(root), homePage_(std::move(homePage)) {
  setWindowTitle(QString::fromLatin1(kTitle));
  setObjectName(QStringLiteral("OrvExamBrowserApp"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  overlays_ = new ui::OverlayStack(this);
  layout->addWidget(overlays_);
}

void OrvExamBrowserApp::showHome(std::optional<QString> token) {
  initialToken = std::move(token);
  overlays_->setHome(homePage_(root_, initialToken));
}

}  // namespace orv
