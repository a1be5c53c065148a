// Starting a program that outlives this process (the update's setup program and its
// PowerShell fallback). Arguments travel as a list, never spliced into one command string.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace orv {

// Nothing when the program started; otherwise why it did not.
using DetachedStarter =
    std::function<std::optional<QString>(const QString& program, const QStringList& arguments)>;

std::optional<QString> startDetachedProcess(const QString& program, const QStringList& arguments);

}  // namespace orv
