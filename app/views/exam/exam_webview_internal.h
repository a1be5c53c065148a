#pragma once

// Pieces the exam screen's source files share; not part of its interface.

#include <QString>

namespace orv::exam_detail {

QString boolText(bool b);

}  // namespace orv::exam_detail
