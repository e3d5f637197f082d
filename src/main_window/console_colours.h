#pragma once

#include <QColor>

// The colours of the connection label and the status lamps.
namespace travik::colours {

inline QColor green()
{
    return QColor(0, 128, 0);
}
inline QColor red()
{
    return QColor(255, 0, 0);
}
inline QColor grey()
{
    return QColor(128, 128, 128);
}

} // namespace travik::colours
