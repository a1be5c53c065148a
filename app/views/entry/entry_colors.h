// Accent colours of the entry screen's dialogs (Material palette tones).
#pragma once

#include <QColor>

namespace orv::entry::tone {

inline QColor indigo() { return QColor(0x3949AB); }
inline QColor deepPurple() { return QColor(0x5E35B1); }
inline QColor blue() { return QColor(0x1E88E5); }
inline QColor teal() { return QColor(0x00897B); }
inline QColor orange() { return QColor(0xEF6C00); }
inline QColor amber() { return QColor(0xF59E0B); }
inline QColor green() { return QColor(0x2E7D32); }
inline QColor darkGreen() { return QColor(0x1B5E20); }
inline QColor red() { return QColor(0xD32F2F); }
inline QColor darkRed() { return QColor(0xB71C1C); }
inline QColor grey() { return QColor(0x616161); }
inline QColor blueGrey() { return QColor(0x607D8B); }
inline QColor chipField() { return QColor(0xE6ECF5); }

}  // namespace orv::entry::tone
