#pragma once

#include "transmit_row.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace travik {

// The transmit list's file: UTF-8 text a person can read and write.
//
//   travik-console transmit list 1
//   # on/off; identifier; data; period ms; count
//   on; 0x123; 11 22 33 44; 100; 0
//   off; $7FF; ; 0; 1000
//
// The first line names the format. After it, each line is a row of five fields separated by ";",
// blanks around them ignored: "on" or "off", then the identifier, data, period and count texts as
// typed in the window, each read as the window reads it. Empty lines and lines starting with "#"
// are skipped. A file with any line that cannot be read is refused as a whole, naming the line.
class TransmitListFile {
public:
    static constexpr int kMaxRows = 10000;
    // Far above kMaxRows of the longest sensible rows: a larger file is not a transmit list.
    static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;

    struct Reading {
        std::vector<TransmitRow> rows;
        // Empty when the whole file was read; else what is wrong, starting with the line.
        QString error;
    };

    static QString headerLine();
    static QByteArray write(const std::vector<TransmitRow>& rows);
    static Reading read(const QByteArray& bytes);
};

} // namespace travik
