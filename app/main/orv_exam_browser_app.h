// The root widget of the module's screens: the in-window overlay stack, whose home page is
// the start screen. It is the view the host puts into its window.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/views/ui/overlay_stack.h"

namespace orv {

class AppRoot;

// Builds the home page for the root; it receives the command-line exam token.
using HomePageFactory =
    std::function<QWidget*(AppRoot& root, const std::optional<QString>& initialToken)>;

class OrvExamBrowserApp : public QWidget {
  Q_OBJECT
 public:
  static constexpr char kTitle[] = "Talvexor Exam";

  OrvExamBrowserApp(AppRoot& root, HomePageFactory homePage, QWidget* parent = nullptr);

  // Sets `initialToken` and shows the home page built with it.
  void showHome(std::optional<QString> token);

  ui::OverlayStack& overlays() { return *overlays_; }
  AppRoot& root() { return root_; }

  // The exam token found on the command line, handed to the home page.
  std::optional<QString> initialToken;

 private:
  AppRoot& root_;
  HomePageFactory homePage_;
  ui::OverlayStack* overlays_;
};

}  // namespace orv
