#include "app/core/platform/detached_process.h"

#include <QProcess>

namespace orv {

std::optional<QString> startDetachedProcess(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  qint64 pid = 0;
  if (process.startDetached(&pid)) return std::nullopt;
  const QString why = process.errorString();
  return why.isEmpty() ? QStringLiteral("%1 could not be started").arg(program) : why;
}

}  // namespace orv
