// The one place that decides which screen is the home page of the root.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

namespace orv {

class AppRoot;

QWidget* makeHomePage(AppRoot& root, const std::optional<QString>& initialToken);

// Shown until the start screen exists: the product's name on the theme's background.
class PlaceholderHome : public QWidget {
  Q_OBJECT
 public:
  explicit PlaceholderHome(const QString& versionName, QWidget* parent = nullptr);
};

}  // namespace orv
