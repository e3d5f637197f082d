#pragma once

#include <QString>

namespace travik {

// One row of the transmit list as the user typed it: the texts are kept as they stand (0x7FF stays
// 0x7FF), and read into a frame only when the row is checked, started or saved.
struct TransmitRow {
    bool enabled = true;
    QString identifier;
    QString data;
    QString period; // milliseconds
    QString count;
};

} // namespace travik
