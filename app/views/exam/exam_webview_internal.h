#pragma once

// Pieces the exam screen's source files share; not part of its interface.

#include <qcorotask.h>

#include <QString>

namespace orv::exam_detail {

// Starts a task without waiting for it.
void start(QCoro::Task<> task);

QString boolText(bool b);

}  // namespace orv::exam_detail
