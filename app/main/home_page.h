// The one place that decides which screen is the home page of the root: the entry screen,
// wired to the root's services and to the screens it opens.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

namespace orv {

class AppRoot;

QWidget* makeHomePage(AppRoot& root, const std::optional<QString>& initialToken);

}  // namespace orv
