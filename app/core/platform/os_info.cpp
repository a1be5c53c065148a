#include "app/core/platform/os_info.h"

#include <QSysInfo>

namespace orv {

std::optional<QString> osVersionText() {
  QString text = QSysInfo::prettyProductName();
  const QString kernel = QSysInfo::kernelVersion();
  if (!kernel.isEmpty() && !text.contains(kernel)) text += QStringLiteral(" (%1)").arg(kernel);
  text = text.trimmed();
  if (text.isEmpty() || text == QLatin1String("unknown")) return std::nullopt;
  return text;
}

}  // namespace orv
